// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Failure.h"
#include "platform/Registry.h"
#include "tests/support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brisklet;

namespace {

// Returns "<missing>" when the file cannot be opened, so an absent value file never compares equal
// to expected bytes, not even empty ones.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// Backslashes become folder separators under the root. A path ending in a backslash names the
// key's default value, stored as a file "@" inside the key's folder.
TEST(FileRegistry, MapsValuePathsToFilesAndDefaultValueToAt)
{
    QTemporaryDir root;
    FileRegistry registry(root.path());
    EXPECT_EQ(registry.filePath(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrel\\IP")),
              root.path() + QStringLiteral("/HKEY_LOCAL_MACHINE/SOFTWARE/Tavrel/IP"));
    EXPECT_EQ(registry.filePath(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Applications\\vlc.exe\\shell\\Play\\command\\")),
              root.path() + QStringLiteral("/HKEY_LOCAL_MACHINE/SOFTWARE/Classes/Applications/vlc.exe/shell/Play/command/@"));
}

TEST(FileRegistry, WriteCreatesKeysAndStoresTextExactly)
{
    QTemporaryDir root;
    FileRegistry registry(root.path());
    const QString path = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrel\\pass");
    // The leading blank, non-ASCII letter, ":@/" and trailing CR LF check that nothing is trimmed
    // or escaped.
    const QString value = QStringLiteral(" p\u00e4ss:@/ \r\n");

    registry.write(path, value);

    EXPECT_EQ(registry.read(path), value);
    // The file holds exactly the value's UTF-8 bytes.
    EXPECT_EQ(fileBytes(registry.filePath(path)), value.toUtf8()); // no newline added
    // An empty value is still a stored value and reads back as an empty string, not as missing.
    registry.write(path, QString());
    EXPECT_EQ(registry.read(path), QString());
}

TEST(FileRegistry, ReplacingAValueLeavesNoTemporaryFileBehind)
{
    QTemporaryDir root;
    FileRegistry registry(root.path());
    const QString path = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrel\\IP");
    registry.write(path, QStringLiteral("old"));
    registry.write(path, QStringLiteral("new"));

    EXPECT_EQ(registry.read(path), QStringLiteral("new"));
    // Only "IP" is left in the key folder, so the replacement step leaves no other file, whatever
    // name it used.
    EXPECT_EQ(QDir(root.path() + QStringLiteral("/HKEY_LOCAL_MACHINE/SOFTWARE/Tavrel")).entryList(QDir::Files),
              QStringList{QStringLiteral("IP")});
}

TEST(FileRegistry, MissingValueOrKeyIsAFailedRead)
{
    QTemporaryDir root;
    FileRegistry registry(root.path());
    // Both an absent key and an absent value in an existing key throw, rather than reading as
    // empty.
    EXPECT_THROW(registry.read(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrel\\IP")), Failure);
    registry.write(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrel\\IP"), QStringLiteral("x"));
    EXPECT_THROW(registry.read(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrel\\port")), Failure);
}

TEST(FileRegistry, RefusedWriteThrowsAndKeepsTheOldValue)
{
    QTemporaryDir root;
    FileRegistry registry(root.path());
    const QString ip = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrel\\IP");
    registry.write(ip, QStringLiteral("keep"));
    // A file standing where a key's folder must be makes the write impossible, root or not.
    QFile blocker(root.path() + QStringLiteral("/HKEY_LOCAL_MACHINE/SOFTWARE/Other"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    EXPECT_THROW(registry.write(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Other\\x"), QStringLiteral("v")), Failure);
    // A folder standing where the value's file must be.
    QDir().mkpath(registry.filePath(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrel\\user")));
    // A folder at the value's own path cannot be replaced by the value file.
    EXPECT_THROW(registry.write(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrel\\user"), QStringLiteral("v")), Failure);
    // Neither refused write touched the earlier IP value.
    EXPECT_EQ(registry.read(ip), QStringLiteral("keep"));
}

TEST(FileRegistry, WriteFailingPartWayLeavesTheOldValueWhole)
{
    QTemporaryDir root;
    FileRegistry registry(root.path());
    const QString path = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrel\\IP");
    registry.write(path, QStringLiteral("192.168.1.20"));
    {
        // While the limit is in scope, writing the 21-character value throws. Afterwards the old
        // 12-character value is whole and no second file remains.
        test::FileSizeLimit limit(4);
        EXPECT_THROW(registry.write(path, QStringLiteral("receiver.home.example")), Failure);
    }
    EXPECT_EQ(registry.read(path), QStringLiteral("192.168.1.20"));
    EXPECT_EQ(QDir(root.path() + QStringLiteral("/HKEY_LOCAL_MACHINE/SOFTWARE/Tavrel")).entryList(QDir::Files),
              QStringList{QStringLiteral("IP")});
}

TEST(FileRegistry, PresetsFillInMissingValuesAndAreNeverWritten)
{
    QTemporaryDir dir;
    FileRegistry presets(dir.filePath(QStringLiteral("etc")));
    // The second argument is the presets root, read when the user's store (the first argument) has
    // no value.
    FileRegistry registry(dir.filePath(QStringLiteral("user")), dir.filePath(QStringLiteral("etc")));
    const QString ip = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrel\\IP");
    const QString port = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrel\\port");
    presets.write(ip, QStringLiteral("10.0.0.1"));
    presets.write(port, QStringLiteral("80"));

    EXPECT_EQ(registry.read(ip), QStringLiteral("10.0.0.1"));
    // locationOf reports which file a read value came from, here the preset file.
    EXPECT_EQ(registry.locationOf(ip), presets.filePath(ip));
    registry.write(ip, QStringLiteral("192.168.1.20"));
    EXPECT_EQ(registry.read(ip), QStringLiteral("192.168.1.20")); // the user's own value wins
    EXPECT_EQ(registry.locationOf(ip), registry.filePath(ip));
    // The write went only to the user's store, and the preset still holds its own value.
    EXPECT_EQ(presets.read(ip), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(registry.read(port), QStringLiteral("80"));
    // Absent from both stores, readIfPresent gives nullopt instead of throwing.
    EXPECT_EQ(registry.readIfPresent(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrel\\user")), std::nullopt);

    // A value the user's store cannot give is a failure there, not a reason to use the preset.
    QDir().mkpath(registry.filePath(port));
    // A folder standing at the user's port path throws even though a preset for port exists.
    EXPECT_THROW(registry.read(port), Failure);
    // A preset that another account may change is no preset.
    const QString user = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrel\\user");
    presets.write(user, QStringLiteral("planted"));
    // Making the preset writable by others makes reading it a failure.
    QFile::setPermissions(presets.filePath(user), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther);
    EXPECT_THROW(registry.read(user), Failure);
}

TEST(FileRegistry, ValueWrittenByHandInLatin1ReadsAsItsTextAndIsSavedAsUtf8)
{
    QTemporaryDir root;
    FileRegistry registry(root.path());
    const QString pass = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrel\\pass");
    // The empty write creates the key folders. The file is then overwritten by hand with a byte
    // that is not valid UTF-8.
    registry.write(pass, QString());
    QFile file(registry.filePath(pass));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("caf\xe9");
    file.close();

    EXPECT_EQ(registry.read(pass), QStringLiteral("caf\u00e9"));
    registry.write(pass, registry.read(pass));
    // Written back, the single non-ASCII character becomes two UTF-8 bytes.
    EXPECT_EQ(fileBytes(registry.filePath(pass)), QByteArray("caf\xc3\xa9"));
}
