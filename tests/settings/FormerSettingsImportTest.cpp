// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Drive.h"
#include "platform/Registry.h"
#include "settings/BouquetCache.h"
#include "settings/ConnectionSettings.h"
#include "settings/FormerSettingsImport.h"
#include "tests/support/OtherAccount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace brisklet;

namespace {

// The registry path of a media player's launch command inside the former folder; the import must
// never copy this value.
const QString kPlayerValue =
    QStringLiteral("HKEY_LOCAL_MACHINE/SOFTWARE/Classes/Applications/vlc.exe/shell/Play/command/@");

// The former machine-wide folder, as earlier versions and their set-up left it.
class FormerSettingsImport : public ::testing::Test {
protected:
    // Writes a file under the former folder with the given permissions, by default owner
    // read/write and read for everyone else. It creates the file's folders first.
    void former(const QString& relativePath, const QByteArray& bytes, QFile::Permissions permissions =
                    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther)
    {
        const QString path = formerFolder() + QLatin1Char('/') + relativePath;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        ASSERT_TRUE(QFile::setPermissions(path, permissions));
    }
    // Places a value under the former registry key
    // registry/HKEY_LOCAL_MACHINE/SOFTWARE/Tavrel/<name>.
    void formerValue(const char* name, const QByteArray& bytes)
    {
        former(QStringLiteral("registry/HKEY_LOCAL_MACHINE/SOFTWARE/Tavrel/") + QLatin1String(name), bytes);
    }
    // <tmp>/var, which exists only once a test writes into it.
    QString formerFolder() const { return dir.filePath(QStringLiteral("var")); }
    // A value from the new store, or nullopt when it is absent.
    std::optional<QString> own(const char* name) const { return store.readIfPresent(kSettingsKey + QLatin1String(name)); }
    // Returns the summary line; it is empty when nothing was imported.
    QString runImport() { return importFormerSettings(store, drive, formerFolder()); }

    // Built before the members below, which all take paths inside it.
    QTemporaryDir dir;
    FileRegistry store{dir.filePath(QStringLiteral("config/registry"))};
    Drive drive{dir.filePath(QStringLiteral("data/drive_c"))};
    BouquetCache cache{drive};
};

} // namespace

TEST_F(FormerSettingsImport, CopiesValuesAndTheBouquetListOnceButNeverThePlayerCommand)
{
    formerValue("IP", "192.168.1.20");
    formerValue("user", "root");
    // The 0xe9 byte must read back as é (see below), not be dropped or replaced.
    formerValue("pass", "tarn\xe9wick"); // typed by hand in Latin-1
    formerValue("lang0", "8");
    // A planted launch command that must not reach the new store.
    former(QStringLiteral("registry/") + kPlayerValue, "\"/tmp/planted\" \"%1\"");
    former(QStringLiteral("drive_c/tavrel/chanlist.txt"), "Favourites\r\nSport\r\n");

    const QString line = runImport();
    // The line names the source folder, the store folder and each imported item in the order
    // shown, with the bouquet list last.
    EXPECT_EQ(line.toStdString(), QStringLiteral("Imported from %1 into %2: IP, user, pass, lang0, the bouquet list")
                                      .arg(formerFolder(), store.storeFolder())
                                      .toStdString());
    EXPECT_EQ(own("IP"), QStringLiteral("192.168.1.20"));
    EXPECT_EQ(own("pass"), QStringLiteral("tarn\u00e9wick"));
    EXPECT_EQ(own("lang0"), QStringLiteral("8"));
    // port was never in the former folder, so it stays absent.
    EXPECT_EQ(own("port"), std::nullopt);
    // No file appears at the player value's path in the store.
    EXPECT_FALSE(QFileInfo::exists(store.storeFolder() + QLatin1Char('/') + kPlayerValue));
    // The bouquet list is copied into the new drive, where BouquetCache reads it.
    EXPECT_EQ(cache.load().items, (QStringList{QStringLiteral("Favourites"), QStringLiteral("Sport")}));

    // Once: later starts leave the user's own values alone, whatever the former folder holds.
    formerValue("IP", "10.6.6.6");
    // A value the user changed after the first import.
    store.write(kSettingsKey + QStringLiteral("user"), QStringLiteral("viewer"));
    // The second run imports nothing and reports nothing.
    EXPECT_EQ(runImport(), QString());
    EXPECT_EQ(own("IP"), QStringLiteral("192.168.1.20"));
    EXPECT_EQ(own("user"), QStringLiteral("viewer"));
}

TEST_F(FormerSettingsImport, PassesOverWhatAnotherAccountCouldHaveWrittenOrPlanted)
{
    // The only value here that is safe to take.
    formerValue("IP", "192.168.1.20");
    // As the former set-up left them: writable by every account.
    former(QStringLiteral("registry/HKEY_LOCAL_MACHINE/SOFTWARE/Tavrel/pass"), "planted",
           QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther);
    // A file the import must never read through the link below.
    former(QStringLiteral("elsewhere"), "secret");
    // Makes the user value a symbolic link to a file elsewhere in the former folder.
    ASSERT_TRUE(QFile::link(formerFolder() + QStringLiteral("/elsewhere"),
                            formerFolder() + QStringLiteral("/registry/HKEY_LOCAL_MACHINE/SOFTWARE/Tavrel/user")));
    QStringList expectedPassedOver{QStringLiteral("user"), QStringLiteral("pass")};
    // Only root can give a file to another account, so this case is added only when running as
    // root.
    if (::geteuid() == 0) { // another account's file, mode 0644 or not
        formerValue("port", "8080");
        ASSERT_EQ(::chown(QFile::encodeName(formerFolder() + QStringLiteral("/registry/HKEY_LOCAL_MACHINE/SOFTWARE/Tavrel/port")),
                          test::nobodyAccount().pw_uid, test::nobodyAccount().pw_gid), 0);
        // Inserted first, so the expected order is port, user, pass.
        expectedPassedOver.insert(0, QStringLiteral("port"));
    }

    // Only IP is taken, and the rest are listed as passed over.
    const QString line = runImport();
    EXPECT_EQ(line.toStdString(), QStringLiteral("Imported from %1 into %2: IP; not taken, as another account could have changed them: %3")
                                      .arg(formerFolder(), store.storeFolder(), expectedPassedOver.join(QStringLiteral(", ")))
                                      .toStdString());
    // The content of a refused value never reaches the summary line.
    EXPECT_FALSE(line.contains(QStringLiteral("planted")));
    EXPECT_EQ(own("IP"), QStringLiteral("192.168.1.20"));
    EXPECT_EQ(own("pass"), std::nullopt);
    EXPECT_EQ(own("user"), std::nullopt);
    EXPECT_EQ(own("port"), std::nullopt);
}

TEST_F(FormerSettingsImport, SaysNothingWithoutAFormerFolderAndNeverCreatesOne)
{
    // With no former folder, the summary line is empty.
    EXPECT_EQ(runImport(), QString());
    // The import creates neither the former folder nor the store folder.
    EXPECT_FALSE(QFileInfo::exists(formerFolder()));
    EXPECT_FALSE(QFileInfo::exists(store.storeFolder()));
}
