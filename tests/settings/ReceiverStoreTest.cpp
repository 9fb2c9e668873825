// SPDX-License-Identifier: GPL-2.0-or-later
// Saved receivers: one folder each, one file per value, with the store's rules: what stands at a
// receiver's or a value's place is used only when it is the user's own folder or regular file.
#include "platform/Failure.h"
#include "settings/ReceiverStore.h"
#include "tests/support/OtherAccount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace brisklet;

namespace {

// Creates the parent folders first, so a test can plant a file inside a receiver folder that does
// not exist yet. The ASSERTs only return from this helper, so a caller that must stop after a
// failed write checks HasFatalFailure itself, as the hostile test does after planting.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // An unreadable or absent file yields the text "(missing)" rather than an empty array, so a
    // check against expected content fails with a readable value instead of matching an empty
    // file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Uses lstat, so a link reports its own mode and not its target's. Masking with 07777 keeps the
// permission, setuid, setgid and sticky bits and drops the file-type bits, so the result compares
// directly with 0700 or 0600. If lstat fails, the zeroed status gives 0, which fails every such
// check.
mode_t modeOf(const QString& path)
{
    struct stat status {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

SavedReceiver livingRoom()
{
    SavedReceiver receiver;
    receiver.name = QStringLiteral("Living room");
    // Connection fields in aggregate order: address, port, auth ticked, user, password, as the
    // loaded checks below read them back.
    receiver.connection = {QStringLiteral("192.168.0.5"), QStringLiteral("80"), true, QStringLiteral("root"),
                           QStringLiteral("p#ss@w:rd")};
    receiver.mac = QStringLiteral("00-1a-2b-3c-4d-5e");
    return receiver;
}

// Each test gets a fresh temporary directory, and the store is rooted at its "receivers"
// subfolder, which nothing here creates. dir must stay declared before store, because members are
// built in declaration order and store's initializer calls folder(), which reads dir.
class ReceiverStoreTest : public ::testing::Test {
protected:
    QString folder() const { return dir.filePath(QStringLiteral("receivers")); }
    // Joins the store folder, a receiver name and a value file name with no checks, so a test can
    // reach one value's file directly.
    QString valuePath(const QString& name, const char* value) const { return folder() + QLatin1Char('/') + name + QLatin1Char('/') + QLatin1String(value); }

    QTemporaryDir dir;
    ReceiverStore store{folder()};
};

} // namespace

TEST_F(ReceiverStoreTest, SavedValuesComeBackAsTheyWereTypedInPrivateFiles)
{
    SavedReceiver saved = livingRoom();
    // The trailing blank must survive the round trip. Addresses are stored as typed, not trimmed.
    saved.connection.address = QStringLiteral("Wohnzimmer-Box "); // as typed, blank included
    saved.wakeAddress = QStringLiteral("192.168.0.255");
    saved.wakePort = 7;
    store.add(saved);

    const SavedReceiver loaded = store.load(saved.name);
    EXPECT_EQ(loaded.connection.address, saved.connection.address);
    EXPECT_EQ(loaded.connection.port, QStringLiteral("80"));
    EXPECT_TRUE(loaded.connection.authTicked);
    EXPECT_EQ(loaded.connection.user, QStringLiteral("root"));
    EXPECT_EQ(loaded.connection.password, QStringLiteral("p#ss@w:rd"));
    EXPECT_EQ(loaded.mac, QStringLiteral("00:1A:2B:3C:4D:5E")); // stored in one form
    EXPECT_EQ(loaded.wakeAddress, QStringLiteral("192.168.0.255"));
    EXPECT_EQ(loaded.wakePort, std::optional<std::uint16_t>(7));

    EXPECT_EQ(readFile(valuePath(saved.name, "auth")), QByteArray("1"));
    EXPECT_EQ(readFile(valuePath(saved.name, "mac")), QByteArray("00:1A:2B:3C:4D:5E"));
    // Both the store's folder and each receiver folder must be 0700, and each value file 0600. The
    // loop names all eight value files, so a new value file needs adding here to have its mode
    // checked.
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(folder() + QStringLiteral("/Living room")), 0700u);
    for (const char* value : {"IP", "port", "auth", "user", "pass", "mac", "wake-address", "wake-port"})
        EXPECT_EQ(modeOf(valuePath(saved.name, value)), 0600u) << value;
}

TEST_F(ReceiverStoreTest, MissingValuesAreDefaultsAndLatin1IsRead)
{
    // The literal is split after \xfc because a hex escape goes on through hex digits: "\xfcche"
    // would swallow the 'c' into the escape. Split this way, the single byte 0xFC is the Latin-1
    // ü.
    writeFile(valuePath(QStringLiteral("Küche"), "IP"), "k\xfc" "che.local"); // Latin-1, not UTF-8
    // Only the IP file exists. Every other value reads as its default: empty port and MAC, auth
    // unticked, no wake port.
    const SavedReceiver loaded = store.load(QStringLiteral("Küche"));
    EXPECT_EQ(loaded.connection.address, QStringLiteral("küche.local"));
    EXPECT_EQ(loaded.connection.port, QString());
    EXPECT_FALSE(loaded.connection.authTicked);
    EXPECT_TRUE(loaded.mac.isEmpty());
    EXPECT_FALSE(loaded.wakePort);
}

TEST_F(ReceiverStoreTest, NamesAreListedInTheOrderAPersonSortsThem)
{
    // Names are added out of order. The expected list below is case-insensitive ("Attic" before
    // "bedroom") and compares digit runs as numbers ("Box 9" before "Box 10").
    for (const char* name : {"bedroom", "Attic", "Box 10", "Box 9", "Ölkeller"}) {
        SavedReceiver receiver = livingRoom();
        receiver.name = QString::fromUtf8(name);
        store.add(receiver);
    }
    // A folder whose name holds a newline is not a valid receiver name, and a plain file has no
    // folder. Neither may appear in names().
    QDir().mkpath(folder() + QStringLiteral("/two\nlines")); // a folder no receiver may be named
    writeFile(folder() + QStringLiteral("/stray file"), "x"); // no folder: no receiver
    EXPECT_EQ(store.names(), (QStringList{QStringLiteral("Attic"), QStringLiteral("bedroom"),
                                          QStringLiteral("Box 9"), QStringLiteral("Box 10"), QStringLiteral("Ölkeller")}));
}

TEST_F(ReceiverStoreTest, AddRenameAndRemoveNeverReplaceAnotherReceiver)
{
    store.add(livingRoom());
    SavedReceiver bedroom = livingRoom();
    bedroom.name = QStringLiteral("Bedroom");
    bedroom.connection.address = QStringLiteral("192.168.0.6");
    store.add(bedroom);

    // Adding an existing name throws. Renaming onto one throws too, and the check after it shows
    // Bedroom's values were not overwritten.
    EXPECT_THROW(store.add(bedroom), Failure);
    EXPECT_THROW(store.rename(QStringLiteral("Living room"), QStringLiteral("Bedroom")), Failure);
    EXPECT_EQ(store.load(QStringLiteral("Bedroom")).connection.address, QStringLiteral("192.168.0.6"));

    store.rename(QStringLiteral("Living room"), QStringLiteral("Lounge"));
    EXPECT_EQ(store.names(), (QStringList{QStringLiteral("Bedroom"), QStringLiteral("Lounge")}));
    EXPECT_EQ(store.load(QStringLiteral("Lounge")).connection.address, QStringLiteral("192.168.0.5"));

    store.remove(QStringLiteral("Lounge"));
    EXPECT_EQ(store.names(), QStringList{QStringLiteral("Bedroom")});
    // After remove, loading the old name throws rather than returning defaults, unlike a receiver
    // whose value files are merely absent.
    EXPECT_THROW(store.load(QStringLiteral("Lounge")), Failure);
}

TEST_F(ReceiverStoreTest, AnInvalidMacAddressIsRefusedBeforeAnythingIsWritten)
{
    store.add(livingRoom());
    SavedReceiver changed = livingRoom();
    changed.connection.address = QStringLiteral("10.0.0.1");
    changed.mac = QStringLiteral("00:1A:2B:3C:4D"); // five pairs
    // replace rejects the five-pair MAC before writing any value, so the address saved earlier is
    // still the one that loads.
    EXPECT_THROW(store.replace(changed), Failure);
    EXPECT_EQ(store.load(changed.name).connection.address, QStringLiteral("192.168.0.5"));
}

// One case of the receiver-name table. label becomes the gtest parameter name and is what PrintTo
// shows, so a failing case is named rather than dumped as QString bytes.
struct NameCase {
    const char* label;
    QString name;
    bool valid;
};

// Lets gtest print a failing parameter by its label.
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.label; }

// Inherits the store fixture, so each name case gets its own empty temporary directory.
class ReceiverNames : public ReceiverStoreTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ReceiverNames, AreAcceptedOrRefusedBeforeTheFileSystemSeesThem)
{
    const NameCase& c = GetParam();
    // receiverNameProblem returns no value exactly for acceptable names. The table's valid flag
    // must agree with it.
    EXPECT_EQ(!receiverNameProblem(c.name).has_value(), c.valid);
    SavedReceiver receiver = livingRoom();
    receiver.name = c.name;
    if (c.valid) {
        store.add(receiver);
        EXPECT_EQ(store.names(), QStringList{c.name});
    } else {
        EXPECT_THROW(store.add(receiver), Failure);
        // "x" was never added, so the throw alone does not prove the new name was checked. The
        // directory listing that follows shows that nothing was created below or beside the store.
        EXPECT_THROW(store.rename(QStringLiteral("x"), c.name), Failure);
        // Nothing was made anywhere: not below the store, not beside it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});
    }
}

// Names of up to 64 characters pass. In emoji_counts_as_one, 63 'x' plus one four-byte UTF-8
// character is 65 UTF-16 units but 64 characters, and it is accepted, so length is counted in
// characters. "..." is allowed, while ".", "..", a slash and control characters (NUL, newline,
// ESC, C1 0x85) and a lone low surrogate are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiverNames,
    ::testing::Values(NameCase{"plain", QStringLiteral("Living room"), true},
                      NameCase{"sixty_four_characters", QString(64, QLatin1Char('x')), true},
                      NameCase{"emoji_counts_as_one", QString(63, QLatin1Char('x')) + QString::fromUtf8("\xf0\x9f\x93\xba"), true},
                      NameCase{"three_dots", QStringLiteral("..."), true},
                      NameCase{"empty", QString(), false},
                      NameCase{"sixty_five_characters", QString(65, QLatin1Char('x')), false},
                      NameCase{"dot", QStringLiteral("."), false},
                      NameCase{"dot_dot", QStringLiteral(".."), false},
                      NameCase{"slash", QStringLiteral("a/b"), false},
                      NameCase{"climbing_out", QStringLiteral("../../etc"), false},
                      NameCase{"nul", QStringLiteral("a") + QChar(0) + QStringLiteral("b"), false},
                      NameCase{"newline", QStringLiteral("a\nb"), false},
                      NameCase{"escape", QStringLiteral("a\x1b[2Jb"), false},
                      NameCase{"c1_control", QStringLiteral("a") + QChar(0x85) + QStringLiteral("b"), false},
                      NameCase{"lone_surrogate", QStringLiteral("a") + QChar(0xdc80), false}),
    [](const auto& info) { return std::string(info.param.label); });

// What a hostile store holds at a receiver's or a value's place.
struct HostileCase {
    const char* label;
    // Called with the receiver's would-be folder and a folder beside the store, to put something
    // there that is not the user's own folder or regular file.
    std::function<void(const QString& receiverFolder, const QString& outside)> plant;
    // The three cases left at false are an oversized pass, a malformed mac and a wake-port above
    // 65535. In each, replace rewrites all values and succeeds.
    bool replaceRefused = true; // false: only a value is wrong, and writing them all mends it
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.label; }

class HostileReceivers : public ReceiverStoreTest, public ::testing::WithParamInterface<HostileCase> {
protected:
    // A sibling of the store's folder that the store must never read or change.
    QString outside() const { return dir.filePath(QStringLiteral("elsewhere")); }
};

TEST_P(HostileReceivers, NothingIsFollowedReadOrWrittenOutside)
{
    // "secret" in outside()/IP reveals any read through a link: a load that returned it, or a
    // write that changed it, shows the link was followed.
    writeFile(outside() + QStringLiteral("/IP"), "secret");
    const QString receiverFolder = folder() + QStringLiteral("/Box");
    // The store folder must exist before a planter can place something inside it.
    QDir().mkpath(folder());
    GetParam().plant(receiverFolder, outside());
    // A planter's ASSERT only returns from the lambda and records a fatal failure. Checking here
    // stops the test before it runs against a half-planted store.
    if (IsSkipped() || HasFatalFailure())
        return;

    // Every planted case makes load throw, whether the problem is the folder itself or one value
    // file.
    EXPECT_THROW(store.load(QStringLiteral("Box")), Failure);
    SavedReceiver receiver = livingRoom();
    receiver.name = QStringLiteral("Box");
    EXPECT_THROW(store.add(receiver), Failure); // the name is taken by what stands there
    if (GetParam().replaceRefused) {
        EXPECT_THROW(store.replace(receiver), Failure);
    } else {
        // Writing all eight values replaces the planted bad file. The following load returns the
        // normalised MAC, showing the receiver is readable again.
        store.replace(receiver);
        EXPECT_EQ(store.load(QStringLiteral("Box")).mac, QStringLiteral("00:1A:2B:3C:4D:5E"));
    }
    EXPECT_EQ(readFile(outside() + QStringLiteral("/IP")), QByteArray("secret"));
    // outside() must still hold only IP, so no value file was created through a link.
    EXPECT_EQ(QDir(outside()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{QStringLiteral("IP")});
    // A link is no receiver of the user's: it is not listed.
    EXPECT_EQ(store.names().contains(QStringLiteral("Box")), !QFileInfo(receiverFolder).isSymLink());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileReceivers,
    ::testing::Values(
        HostileCase{"receiver_folder_is_a_link",
                    [](const QString& at, const QString& outside) { ASSERT_TRUE(QFile::link(outside, at)); }},
        HostileCase{"value_is_a_link",
                    [](const QString& at, const QString& outside) {
                        // A real folder whose IP entry is a link to the outside secret.
                        QDir().mkpath(at);
                        ASSERT_TRUE(QFile::link(outside + QStringLiteral("/IP"), at + QStringLiteral("/IP")));
                    }},
        HostileCase{"value_is_a_named_pipe",
                    [](const QString& at, const QString&) {
                        QDir().mkpath(at);
                        // A named pipe at port. A plain blocking open for reading would wait for a
                        // writer, so this case hangs instead of failing unless the pipe is left
                        // unopened.
                        ASSERT_EQ(::mkfifo(QFile::encodeName(at + QStringLiteral("/port")).constData(), 0600), 0);
                    }},
        HostileCase{"value_is_a_folder",
                    [](const QString& at, const QString&) { QDir().mkpath(at + QStringLiteral("/user")); }},
        HostileCase{"value_over_one_mebibyte",
                    [](const QString& at, const QString&) { writeFile(at + QStringLiteral("/pass"), QByteArray(1024 * 1024 + 1, 'x')); }, false},
        HostileCase{"mac_is_no_mac", [](const QString& at, const QString&) { writeFile(at + QStringLiteral("/mac"), "00:00:5e:00:53"); }, false},
        HostileCase{"wake_port_out_of_range",
                    [](const QString& at, const QString&) { writeFile(at + QStringLiteral("/wake-port"), "70000"); }, false}),
    [](const auto& info) { return std::string(info.param.label); });

// The first half runs for any account. The second half needs root to change a folder's owner.
TEST_F(ReceiverStoreTest, AFolderOpenToOthersIsMadePrivateAgainAndOneOfAnotherAccountIsRefused)
{
    store.add(livingRoom());
    const QString receiverFolder = folder() + QStringLiteral("/Living room");
    // Opening the receiver folder to everyone must not stop load. load puts the mode back to 0700,
    // as the next checks show.
    ASSERT_EQ(::chmod(QFile::encodeName(receiverFolder).constData(), 0777), 0);
    EXPECT_EQ(store.load(QStringLiteral("Living room")).connection.address, QStringLiteral("192.168.0.5"));
    EXPECT_EQ(modeOf(receiverFolder), 0700u);

    // Skipping only after the re-privatising checks means non-root runs still cover them.
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another account needs root";
    // With the folder owned by another account, both reading and saving one value throw.
    test::giveToNobody(receiverFolder);
    EXPECT_THROW(store.load(QStringLiteral("Living room")), Failure);
    EXPECT_THROW(store.saveMac(QStringLiteral("Living room"), QStringLiteral("00:1A:2B:3C:4D:5F")), Failure);
}

TEST_F(ReceiverStoreTest, DeletingAFolderThatHoldsAFolderRemovesNothing)
{
    store.add(livingRoom());
    const QString receiverFolder = folder() + QStringLiteral("/Living room");
    // A folder inside the receiver folder, holding a file.
    writeFile(receiverFolder + QStringLiteral("/planted/keep"), "x");
    // remove throws and leaves everything in place: the planted file and the receiver's own values
    // are both still there.
    EXPECT_THROW(store.remove(QStringLiteral("Living room")), Failure);
    EXPECT_EQ(readFile(receiverFolder + QStringLiteral("/planted/keep")), QByteArray("x"));
    EXPECT_EQ(store.load(QStringLiteral("Living room")).connection.address, QStringLiteral("192.168.0.5"));
}
