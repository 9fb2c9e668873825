// SPDX-License-Identifier: GPL-2.0-or-later
// The stores in the manner of OpenSSH's strict modes: nothing is read from or written below a
// folder another account may write, the program's own folders are closed again, files in the
// user's store are the user's, presets are root's (or the user's) and writable by no one else.
#include "platform/Failure.h"
#include "platform/LocalPath.h"
#include "platform/Registry.h"
#include "platform/UserFolders.h"
#include "tests/support/OtherAccount.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <ftw.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace brisklet;

namespace {

// Every case reads and writes this one value, stored at
// <store>/HKEY_LOCAL_MACHINE/SOFTWARE/Tavrel/IP.
const QString kValue = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrel\\IP");

// HOME set to a folder of the test's while alive.
class HomeFor {
public:
    // The old HOME is saved on construction and put back on destruction, so the override lasts
    // only as long as this object.
    explicit HomeFor(const QByteArray& home) : saved_(qgetenv("HOME")) { qputenv("HOME", home); }
    ~HomeFor() { qputenv("HOME", saved_); }

private:
    QByteArray saved_;
};

// ASSERT only returns from this helper, so the calling test carries on after a failed chmod, with
// the failure recorded.
void setMode(const QString& path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

// lchown changes the link itself when given a symbolic link. Used on plain files and folders, it
// acts as chown and hands them to the nobody account.
void giveToOtherAccount(const QString& path)
{
    const passwd& other = test::nobodyAccount();
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), other.pw_uid, other.pw_gid), 0) << path.toStdString();
}

// Parent folders are made first, and the file is closed when QFile leaves scope.
void writeValueFile(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// lstat does not follow a final link. Masking with 07777 keeps the permission, setuid, setgid and
// sticky bits and drops the file-type bits.
mode_t modeOf(const QString& path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_mode & 07777;
}

struct Layout {
    QString home;
    QString store;   // the user's registry folder
    QString presets; // the administrator's
};

struct StrictCase {
    const char* name;
    // Prepares the layout below `home`; returns the store and presets folders.
    std::function<Layout(const QString& home)> prepare;
    bool refused;          // the read is refused, and the write too...
    bool writeReplaces;    // ...unless it may replace what stands there with the user's own
    const char* named;     // the folder or file the message names, relative to home
};

void PrintTo(const StrictCase& c, std::ostream* out) { *out << c.name; }

// The layout most cases use: the store under home's .config and the presets folder directly under
// home.
Layout plainLayout(const QString& home)
{
    return {home, home + QStringLiteral("/.config/brisklet/registry"), home + QStringLiteral("/presets")};
}

// Each case builds folders below a 0700 home before the test reads, then writes, kValue. named is
// the path, relative to home, that a refusal message must contain.
const StrictCase kCases[] = {
    {"private_store_is_used", [](const QString& home) {
         const Layout layout = plainLayout(home);
         writeValueFile(layout.store + QStringLiteral("/HKEY_LOCAL_MACHINE/SOFTWARE/Tavrel/IP"), "10.0.0.1");
         return layout;
     }, false, false, ""},
    {"config_in_a_1777_folder_of_another_account", [](const QString& home) {
         // XDG_CONFIG_HOME pointing into a shared folder that another account made.
         const QString shared = home + QStringLiteral("/shared");
         EXPECT_TRUE(QDir().mkpath(shared + QStringLiteral("/brisklet/registry")));
         // 01777 makes the folder writable by all with the sticky bit, and handing it to nobody
         // makes an unsafe ancestor, so the message names "shared".
         setMode(shared, 01777);
         giveToOtherAccount(shared);
         return Layout{home, shared + QStringLiteral("/brisklet/registry"), {}};
     }, true, false, "shared"},
    {"config_of_another_account_in_a_sticky_folder_of_root", [](const QString& home) {
         const QString sticky = home + QStringLiteral("/tmp");
         EXPECT_TRUE(QDir().mkpath(sticky + QStringLiteral("/config/brisklet/registry")));
         setMode(sticky, 01777);
         // The sticky folder stays the test's (root's), but config belongs to nobody, so the
         // refusal names "tmp/config".
         giveToOtherAccount(sticky + QStringLiteral("/config"));
         return Layout{home, sticky + QStringLiteral("/config/brisklet/registry"), {}};
     }, true, false, "tmp/config"},
    {"users_config_in_a_sticky_folder_of_root_is_used", [](const QString& home) {
         const QString sticky = home + QStringLiteral("/tmp");
         EXPECT_TRUE(QDir().mkpath(sticky + QStringLiteral("/config/brisklet/registry")));
         // Same sticky folder, but config is the test account's own, so reading and writing are
         // allowed.
         setMode(sticky, 01777);
         writeValueFile(sticky + QStringLiteral("/config/brisklet/registry/HKEY_LOCAL_MACHINE/SOFTWARE/Tavrel/IP"), "10.0.0.1");
         return Layout{home, sticky + QStringLiteral("/config/brisklet/registry"), {}};
     }, false, false, ""},
    {"dot_config_a_link_to_another_accounts_folder", [](const QString& home) {
         const QString elsewhere = home + QStringLiteral("/elsewhere");
         EXPECT_TRUE(QDir().mkpath(elsewhere + QStringLiteral("/brisklet/registry")));
         giveToOtherAccount(elsewhere);
         // .config is a link to nobody's folder, and the message names the link's target,
         // "elsewhere", so the check follows the link.
         EXPECT_TRUE(QFile::link(elsewhere, home + QStringLiteral("/.config")));
         return plainLayout(home);
     }, true, false, "elsewhere"},
    {"value_of_another_account_in_the_users_store", [](const QString& home) {
         const Layout layout = plainLayout(home);
         const QString value = layout.store + QStringLiteral("/HKEY_LOCAL_MACHINE/SOFTWARE/Tavrel/IP");
         writeValueFile(value, "10.6.6.6");
         // The value file is nobody's. Reading it is refused, but writeReplaces allows the write
         // to put the user's own file in its place.
         giveToOtherAccount(value);
         return layout;
     }, true, true, ".config/brisklet/registry/HKEY_LOCAL_MACHINE/SOFTWARE/Tavrel/IP"},
    {"group_writable_home", [](const QString& home) {
         // A group-writable home is refused. The empty named makes the expected message name home
         // itself.
         setMode(home, 0770);
         return plainLayout(home);
     }, true, false, ""},
};

class StrictStore : public ::testing::TestWithParam<StrictCase> {};

} // namespace

TEST_P(StrictStore, ReadsAndWritesOnlyWhereNoOtherAccountCouldChangeAnything)
{
    // Handing paths to nobody needs root, so other accounts skip every case.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can hand a folder to another account";
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkdir(home));
    setMode(home, 0700);
    // HOME points at the case's home for the rest of the test.
    const HomeFor homeFor(QFile::encodeName(home));
    const Layout layout = GetParam().prepare(home);
    FileRegistry registry(layout.store);
    // Trace: for named "shared" this is "<home>/shared", and the message must contain it followed
    // by ':'. An empty named leaves just home.
    const QString named = home + (GetParam().named[0] ? QStringLiteral("/") + QLatin1String(GetParam().named) : QString());

    try {
        // readIfPresent is used so that an absent value, which is most cases, is not a failure by
        // itself.
        const std::optional<QString> read = registry.readIfPresent(kValue);
        EXPECT_FALSE(GetParam().refused) << "read " << (read ? read->toStdString() : "nothing");
    } catch (const Failure& failure) {
        EXPECT_TRUE(GetParam().refused) << failure.what();
        EXPECT_TRUE(failure.message().contains(named + QLatin1Char(':'))) << failure.what();
    }
    const QString file = registry.filePath(kValue);
    const bool existedBefore = QFileInfo::exists(file);
    // The bytes before the write, so a refused write can be shown to have changed nothing.
    const QByteArray before = existedBefore ? [&] { QFile f(file); f.open(QIODevice::ReadOnly); return f.readAll(); }() : QByteArray();
    try {
        registry.write(kValue, QStringLiteral("10.9.9.9"));
        // A write may succeed only where the case is not refused or may replace what stands there.
        EXPECT_TRUE(!GetParam().refused || GetParam().writeReplaces) << "written below an unsafe folder";
        EXPECT_EQ(registry.read(kValue), QStringLiteral("10.9.9.9"));
    } catch (const Failure& failure) {
        EXPECT_TRUE(GetParam().refused) << failure.what();
        // A refused write neither creates nor removes the value file.
        EXPECT_EQ(QFileInfo::exists(file), existedBefore);
        if (existedBefore) {
            QFile f(file);
            f.open(QIODevice::ReadOnly);
            EXPECT_EQ(f.readAll(), before) << "the value was changed";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StrictStore, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StrictCase>& info) { return std::string(info.param.name); });

TEST(StrictStore, OwnFoldersFoundOpenAreClosedAndWhatOthersPlantedInThemIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can plant a file of another account";
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("registry"));
    FileRegistry registry(store);
    registry.write(kValue, QStringLiteral("10.0.0.1"));
    const QString key = store + QStringLiteral("/HKEY_LOCAL_MACHINE/SOFTWARE/Tavrel");
    // Store and key folder are opened to everyone after the write, standing for folders found
    // open.
    setMode(store, 0777);
    setMode(key, 0777);
    // While they stood open, another account planted the player command.
    const QString planted = registry.filePath(QStringLiteral(
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Applications\\vlc.exe\\shell\\Play\\command\\"));
    writeValueFile(planted, "\"/tmp/evil\" \"%1\"");
    giveToOtherAccount(planted);

    // Reading kValue still works and closes the store's own folders to 0700 again, as the two
    // checks that follow show.
    EXPECT_EQ(registry.read(kValue), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(modeOf(store), 0700u);
    EXPECT_EQ(modeOf(key), 0700u);
    try {
        registry.readIfPresent(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Applications\\vlc.exe\\shell\\Play\\command\\"));
        ADD_FAILURE() << "a value of another account was read";
    } catch (const Failure& failure) {
        // The planted default value is refused, and the message gives its path followed by ": it
        // belongs to another account".
        EXPECT_TRUE(failure.message().contains(planted + QStringLiteral(": it belongs to another account"))) << failure.what();
    }
}

TEST(StrictStore, PresetsInAFolderOthersMayWriteOrOfAnotherAccountAreRefused)
{
    // This runs as any account. Only the ownership check at the end needs root.
    QTemporaryDir dir;
    const QString presets = dir.filePath(QStringLiteral("etc/registry"));
    const QString value = presets + QStringLiteral("/HKEY_LOCAL_MACHINE/SOFTWARE/Tavrel/IP");
    writeValueFile(value, "10.0.0.7");
    FileRegistry registry(dir.filePath(QStringLiteral("user")), presets);
    EXPECT_EQ(registry.read(kValue), QStringLiteral("10.0.0.7"));

    // A value renamed into a preset folder that every account may write.
    setMode(presets + QStringLiteral("/HKEY_LOCAL_MACHINE/SOFTWARE"), 0777);
    try {
        registry.readIfPresent(kValue);
        ADD_FAILURE() << "a preset below a folder open to all was read";
    } catch (const Failure& failure) {
        EXPECT_TRUE(failure.message().contains(presets + QStringLiteral("/HKEY_LOCAL_MACHINE/SOFTWARE: another account may change it")))
            << failure.what();
    }
    setMode(presets + QStringLiteral("/HKEY_LOCAL_MACHINE/SOFTWARE"), 0755);
    // A group-writable preset file is refused too.
    setMode(value, 0664);
    EXPECT_THROW(registry.readIfPresent(kValue), Failure);
    setMode(value, 0644);
    // A folder writable by all above the presets root is refused as well, so the check climbs past
    // the presets folder.
    setMode(dir.filePath(QStringLiteral("etc")), 0777); // above the presets folder
    EXPECT_THROW(registry.readIfPresent(kValue), Failure);
    setMode(dir.filePath(QStringLiteral("etc")), 0755);
    if (::geteuid() == 0) {
        giveToOtherAccount(value);
        EXPECT_THROW(registry.readIfPresent(kValue), Failure);
    }
}

TEST(StrictStore, HomeThatIsNotUtf8IsUsedByteForByte)
{
    QTemporaryDir dir;
    // The home's name holds a byte that is not valid UTF-8.
    const QByteArray home = QFile::encodeName(dir.path()) + "/J\xf6rg"; // Latin-1, not UTF-8
    ASSERT_EQ(::mkdir(home.constData(), 0700), 0);
    const HomeFor homeFor(home);
    const UserFolders folders = UserFolders::fromEnvironment();
    FileRegistry registry(folders.registryFolder());
    registry.write(kValue, QStringLiteral("10.0.0.1"));

    struct stat status {};
    EXPECT_EQ(::stat(QByteArray(home + "/.config/brisklet/registry/HKEY_LOCAL_MACHINE/SOFTWARE/Tavrel/IP").constData(), &status), 0);
    struct stat decoded {};
    // No second home with a converted name may have been made beside the real one.
    EXPECT_NE(::stat(QByteArray(QFile::encodeName(dir.path()) + "/J\xef\xbf\xbdrg").constData(), &decoded), 0)
        << "a second, decoded home was made";
    // localPath gives back the original bytes of the registry folder.
    EXPECT_EQ(localPath(folders.registryFolder()), home + "/.config/brisklet/registry");
    EXPECT_EQ(registry.read(kValue), QStringLiteral("10.0.0.1"));
    // The temporary folder cannot remove a name it cannot decode.
    ::nftw(home.constData(), [](const char* path, const struct stat*, int, FTW*) { return ::remove(path); }, 16,
           FTW_DEPTH | FTW_PHYS);
}

TEST(FileRegistry, ValueOverOneMebibyteIsRefusedNamingItAndNothingIsWritten)
{
    QTemporaryDir dir;
    FileRegistry registry(dir.filePath(QStringLiteral("registry")));
    registry.write(kValue, QStringLiteral("10.0.0.1"));
    try {
        // 1048577 characters, one over 1 MiB, is refused. The message names the value by its last
        // part, "setting IP", and the old value stays.
        registry.write(kValue, QString(1024 * 1024 + 1, QLatin1Char('x')));
        ADD_FAILURE() << "a value the next start cannot read was saved";
    } catch (const Failure& failure) {
        EXPECT_TRUE(failure.message().contains(QStringLiteral("setting IP"))) << failure.what();
        EXPECT_TRUE(failure.message().contains(QStringLiteral("larger than 1 MiB"))) << failure.what();
    }
    EXPECT_EQ(registry.read(kValue), QStringLiteral("10.0.0.1"));
    // 1048576 ASCII characters are 1048576 UTF-8 bytes, exactly the limit, and are accepted.
    registry.write(kValue, QString(1024 * 1024, QLatin1Char('y'))); // exactly the limit is still read back
    EXPECT_EQ(registry.read(kValue).size(), 1024 * 1024);
}
