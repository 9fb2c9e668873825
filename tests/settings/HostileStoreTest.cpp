// SPDX-License-Identifier: GPL-2.0-or-later
// What stands at a setting's or the bouquet list's place is refused unless it is a regular file:
// nothing is followed, nothing blocks, nothing is written outside the store.
#include "platform/Drive.h"
#include "platform/Failure.h"
#include "platform/Registry.h"
#include "settings/BouquetCache.h"
#include "settings/ConnectionSettings.h"
#include "tests/support/OtherAccount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace brisklet;

namespace {

// A place outside the store that a followed link would reach: a file to overwrite and a
// name to create.
struct Outside {
    // An existing file whose content must stay unchanged, and a name that must not come into
    // being.
    QString file;
    QString notYetThere;
};

// One thing planted at a file's place, and whether a bouquet list load and a save must fail.
struct HostileCase {
    const char* name;
    // Puts something at `path` (the file's place) or at `folder` (its folder's place).
    std::function<void(const QString& path, const QString& folder, const Outside& outside)> plant;
    bool loadRefused;   // a bouquet list load that cannot be read (a setting's read always fails here)
    bool saveRefused;
};

// Lets gtest print a case by its name, since the std::function member has no useful printout.
void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

// Creates the parent folder, then requires that every byte is written.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Creates only the parent folder of `path`, leaving `path` itself free for the plant.
void makeFolderOf(const QString& path) { ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath())); }

// In the missing case nothing is planted, and a load is complete while a save succeeds. A folder
// loads like a missing file but stops a save. Unreadable and oversized files fail a load, but a
// save replaces them. Links, pipes and devices fail both.
const HostileCase kCases[] = {
    {"missing", [](const QString&, const QString&, const Outside&) {}, false, false},
    {"link_to_a_file_elsewhere",
     [](const QString& path, const QString&, const Outside& outside) {
         makeFolderOf(path);
         ASSERT_TRUE(QFile::link(outside.file, path));
     },
     true, true},
    {"link_to_nothing_yet",
     [](const QString& path, const QString&, const Outside& outside) {
         makeFolderOf(path);
         // A link to a name that does not exist yet, so a followed link would create the outside
         // file.
         ASSERT_TRUE(QFile::link(outside.notYetThere, path));
     },
     true, true},
    {"link_for_the_folder",
     [](const QString&, const QString& folder, const Outside& outside) {
         makeFolderOf(folder);
         // The folder itself is a link to the outside folder, so the file name inside it resolves
         // outside the store.
         ASSERT_TRUE(QFile::link(QFileInfo(outside.file).absolutePath(), folder));
     },
     true, true},
    {"named_pipe",
     [](const QString& path, const QString&, const Outside&) {
         makeFolderOf(path);
         // Opening a FIFO for reading would wait for a writer, so any load that opens it would
         // hang.
         ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
     },
     true, true},
    {"device",
     [](const QString& path, const QString&, const Outside&) {
         makeFolderOf(path);
         // GTEST_SKIP returns from this lambda only; plantAndAct checks IsSkipped afterwards.
         if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
             GTEST_SKIP() << "making a device node needs root";
     },
     true, true},
    {"folder", [](const QString& path, const QString&, const Outside&) { ASSERT_TRUE(QDir().mkpath(path)); }, false, true},
    {"unreadable",
     [](const QString& path, const QString&, const Outside&) {
         writeFile(path, "x");
         // No permission bits at all, so even the owner cannot read the file.
         ASSERT_TRUE(QFile::setPermissions(path, {}));
     },
     true, false},
    {"over_one_mebibyte",
     [](const QString& path, const QString&, const Outside&) { writeFile(path, QByteArray(1024 * 1024 + 1, 'x')); },
     true, false},
};

class HostileStore : public ::testing::TestWithParam<HostileCase> {
protected:
    void SetUp() override
    {
        // Both outside paths lie in <tmp>/elsewhere, away from the store and the drive.
        outside = {dir.filePath(QStringLiteral("elsewhere/secret")), dir.filePath(QStringLiteral("elsewhere/planted"))};
        // The content that expectNothingWrittenOutside checks afterwards.
        writeFile(outside.file, "root-only");
    }

    // Plants the case, then runs `act` as a normal user would (as nobody when we are root,
    // with the whole temporary folder nobody's).
    void plantAndAct(const QString& path, const QString& folder, const std::function<void()>& act)
    {
        // ASSERTs and GTEST_SKIP inside the plant only leave the lambda, so the checks below stop
        // `act` from running after a failed or skipped plant.
        GetParam().plant(path, folder, outside);
        if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure())
            return;
        // As root, hands the whole temporary folder to nobody so that the unprivileged `act` can
        // still create files in it.
        if (::geteuid() == 0)
            test::giveToNobody(dir.path());
        // Acts as nobody until the end of this scope, so `act` runs with no root privileges.
        test::ActingAsNobodyWhenRoot asUser;
        act();
    }

    void expectNothingWrittenOutside()
    {
        // The outside file must still hold exactly what SetUp wrote.
        QFile secret(outside.file);
        ASSERT_TRUE(secret.open(QIODevice::ReadOnly));
        EXPECT_EQ(secret.readAll(), QByteArray("root-only"));
        EXPECT_FALSE(QFileInfo::exists(outside.notYetThere));
        // Hidden entries are listed too, so a temporary file left beside secret would also fail
        // the check.
        EXPECT_EQ(QDir(QFileInfo(outside.file).absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QStringLiteral("secret")});
    }

    static mode_t modeOf(const QString& path)
    {
        // lstat reports the link itself rather than its target. The result is ignored, so on
        // failure the zeroed status gives mode 0.
        struct stat status {};
        ::lstat(QFile::encodeName(path).constData(), &status);
        // Keeps the permission bits along with setuid, setgid and sticky, and drops the file type.
        return status.st_mode & 07777;
    }

    QTemporaryDir dir;
    Outside outside;
};

class HostileSetting : public HostileStore {
protected:
    // <tmp>/store; `registry` below is built after the base's `dir`, whose path it uses.
    QString store() const { return dir.filePath(QStringLiteral("store")); }
    // The key of the IP setting, to which FileRegistry maps a file path.
    QString valuePath() const { return kSettingsKey + QStringLiteral("IP"); }
    FileRegistry registry{store()};
};

class HostileBouquetList : public HostileStore {
protected:
    Drive drive{dir.filePath(QStringLiteral("drive_c"))};
    BouquetCache cache{drive};
    // Where BouquetCache keeps its file inside the drive.
    QString path() const { return drive.localPath(kBouquetCacheFile); }
};

} // namespace

TEST_P(HostileSetting, ReadFailsNamingTheSettingAndItsFile)
{
    const QString path = registry.filePath(valuePath());
    std::optional<QString> message;
    // Plants at the value's file, or at the folder holding it.
    plantAndAct(path, QFileInfo(path).absolutePath(), [&] {
        try {
            // The test expects this read to throw in every case, including a missing value.
            registry.read(valuePath());
        } catch (const Failure& failure) {
            message = failure.message();
        }
    });
    // Skipped cases (the device without root) have no result to check.
    if (IsSkipped())
        return;
    ASSERT_TRUE(message) << "read without failure";
    EXPECT_TRUE(message->startsWith(QStringLiteral("Cannot read the setting IP "))) << message->toStdString();
    // The message names the store's key folder, so the user can find the file.
    EXPECT_TRUE(message->contains(store() + QStringLiteral("/HKEY_LOCAL_MACHINE/SOFTWARE/Tavrel"))) << message->toStdString();
    expectNothingWrittenOutside();
}

TEST_P(HostileSetting, WriteIsRefusedOrReplacesAPrivateFile)
{
    const QString path = registry.filePath(valuePath());
    std::optional<QString> message;
    bool folderMadeByUs = false;
    plantAndAct(path, QFileInfo(path).absolutePath(), [&] {
        // Recorded before the write, so the folder modes are checked only when this write created
        // the folders.
        folderMadeByUs = !QFileInfo::exists(QFileInfo(path).absolutePath());
        try {
            registry.write(valuePath(), QStringLiteral("10.0.0.9"));
        } catch (const Failure& failure) {
            message = failure.message();
        }
    });
    if (IsSkipped())
        return;
    if (GetParam().saveRefused) {
        ASSERT_TRUE(message) << "written without failure";
        // A refused write names the setting and the store.
        EXPECT_TRUE(message->startsWith(QStringLiteral("Cannot write the setting IP to ") + store())) << message->toStdString();
    } else {
        ASSERT_FALSE(message) << message->toStdString();
        // The first act as nobody ended with plantAndAct, so the read must again run as nobody to
        // reach the 0600 file.
        test::ActingAsNobodyWhenRoot asUser;
        EXPECT_EQ(registry.read(valuePath()), QStringLiteral("10.0.0.9"));
        // The value's file is private to its owner.
        EXPECT_EQ(modeOf(path), 0600u);
        if (folderMadeByUs) {
            // Folders that the write created are private as well.
            EXPECT_EQ(modeOf(store()), 0700u);
            EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), 0700u);
        }
    }
    expectNothingWrittenOutside();
}

TEST_P(HostileBouquetList, LoadNeverBlocksAndReadsNothingFromIt)
{
    BouquetCacheLoad load;
    // Must return for the pipe case instead of waiting for a writer.
    plantAndAct(path(), QFileInfo(path()).absolutePath(), [&] { load = cache.load(); });
    if (IsSkipped())
        return;
    // Nothing is taken from what was planted, even when the load counts as complete.
    EXPECT_TRUE(load.items.isEmpty());
    // complete is false exactly when the case says the load must be refused.
    EXPECT_EQ(load.complete, !GetParam().loadRefused);
    expectNothingWrittenOutside();
}

TEST_P(HostileBouquetList, SaveIsRefusedOrReplacesAPrivateFile)
{
    std::optional<QString> message;
    bool folderMadeByUs = false;
    plantAndAct(path(), QFileInfo(path()).absolutePath(), [&] {
        // Recorded before the save, as in the setting test, to decide whether the folder modes are
        // checked.
        folderMadeByUs = !QFileInfo::exists(QFileInfo(path()).absolutePath());
        try {
            cache.save({QStringLiteral("Favourites")});
        } catch (const Failure& failure) {
            message = failure.message();
        }
    });
    if (IsSkipped())
        return;
    if (GetParam().saveRefused) {
        ASSERT_TRUE(message) << "saved without failure";
        // A refused save names the drive's root folder.
        EXPECT_TRUE(message->startsWith(QStringLiteral("Cannot save the bouquet list to ") + drive.rootFolder()))
            << message->toStdString();
    } else {
        ASSERT_FALSE(message) << message->toStdString();
        // Reads back as nobody, the owner of the saved file.
        test::ActingAsNobodyWhenRoot asUser;
        EXPECT_EQ(cache.load().items, QStringList{QStringLiteral("Favourites")});
        // The saved list file is private to its owner, and created folders are 0700.
        EXPECT_EQ(modeOf(path()), 0600u);
        if (folderMadeByUs) {
            EXPECT_EQ(modeOf(drive.rootFolder()), 0700u);
            EXPECT_EQ(modeOf(QFileInfo(path()).absolutePath()), 0700u);
        }
    }
    expectNothingWrittenOutside();
}

// Both suites run the same kCases table, each named after its case.
INSTANTIATE_TEST_SUITE_P(Cases, HostileSetting, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Cases, HostileBouquetList, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });
