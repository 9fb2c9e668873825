// SPDX-License-Identifier: GPL-2.0-or-later
// Root's players: started as the player's account in a folder made fresh for the start, which
// is gone once the player has ended; a player account swapping links meanwhile changes nothing
// of root's.
#include "platform/Failure.h"
#include "platform/PlayerSession.h"
#include "platform/ProcessStarter.h"
#include "platform/StartedPrograms.h"
#include "tests/support/QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace brisklet;

namespace {

// One entry of an X authority file: family, address, display number, key name, key data.
QByteArray authorityEntry(quint16 family, const QByteArray& address, const QByteArray& number, const QByteArray& data)
{
    QByteArray entry;
    const auto add16 = [&entry](quint16 value) {
        entry += char(value >> 8);
        entry += char(value & 0xff);
    };
    add16(family);
    for (const QByteArray& field : {address, number, QByteArray("MIT-MAGIC-COOKIE-1"), data}) {
        add16(static_cast<quint16>(field.size()));
        entry += field;
    }
    return entry;
}

struct stat statusOf(const QString& path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status;
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QByteArray environmentOf(pid_t pid, const QByteArray& name)
{
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& entry : file.readAll().split('\0'))
        if (entry.startsWith(QByteArray(name + '=')))
            return entry.mid(name.size() + 1);
    return {};
}

// Root's starts of a stand-in player, with the records and sessions in a folder of the test's.
class RootStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "only root starts players as the player's account";
        account = lookUpPlayerAccount(playerAccountName());
        if (!account)
            GTEST_SKIP() << "no account " << playerAccountName().toStdString() << "; the set-up step makes it";
        ::chmod(QFile::encodeName(dir.path()).constData(), 0711); // the player reaches its folder
        savedDisplay = qgetenv("DISPLAY");
        savedAuthority = qgetenv("XAUTHORITY");
        // Root's key file: one key for the display in use, one for another display.
        QFile key(dir.filePath(QStringLiteral("rootkey")));
        ASSERT_TRUE(key.open(QIODevice::WriteOnly));
        key.write(authorityEntry(256, "host", "7", "seven") + authorityEntry(256, "host", "1", "one"));
        key.close();
        qputenv("DISPLAY", ":7");
        qputenv("XAUTHORITY", QFile::encodeName(key.fileName()));
    }
    void TearDown() override
    {
        if (!account)
            return;
        qputenv("DISPLAY", savedDisplay);
        savedAuthority.isEmpty() ? qunsetenv("XAUTHORITY") : qputenv("XAUTHORITY", savedAuthority);
    }

    // The player started last, once it runs.
    StartedProgram waitForPlayer()
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 5'000) {
            const std::vector<StartedProgram> running = StartedPrograms(records()).running();
            if (!running.empty() && environmentOf(running.back().pid, "HOME").startsWith(QFile::encodeName(records())))
                return running.back();
            QThread::msleep(10);
        }
        ADD_FAILURE() << "the player did not start";
        return {};
    }
    // Lets the watches reap what ended, until the records folder holds only the record.
    bool waitUntilOnlyTheRecordIsLeft()
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 8'000) {
            QCoreApplication::processEvents();
            if (entriesOf(records()) == QStringList{QStringLiteral("players")})
                return true;
            QThread::msleep(20);
        }
        return false;
    }
    QString records() const { return dir.filePath(QStringLiteral("run")); }

    QTemporaryDir dir;
    std::optional<PlayerAccount> account;
    QByteArray savedDisplay;
    QByteArray savedAuthority;
    DetachedProcessStarter starter{std::chrono::seconds(10), DetachedProcessStarter::defaultProgramDirs(), records()};
};

} // namespace

TEST(DisplayKey, OnlyTheEntriesOfTheDisplayInUseAreHandedOver)
{
    const QByteArray zero = authorityEntry(256, "box", "0", "k0");
    const QByteArray one = authorityEntry(256, "box", "1", "k1");
    const QByteArray oneByNetwork = authorityEntry(0, QByteArray("\x7f\0\0\x01", 4), "1", "k1n");
    const QByteArray file = zero + one + authorityEntry(256, "box", "10", "k10") + oneByNetwork;
    EXPECT_EQ(displayKeyEntries(file, ":1"), one + oneByNetwork);
    EXPECT_EQ(displayKeyEntries(file, "box:1.0"), one + oneByNetwork);
    EXPECT_EQ(displayKeyEntries(file, ":0"), zero);
    EXPECT_EQ(displayKeyEntries(file, ":5"), QByteArray());
    EXPECT_EQ(displayKeyEntries(file.left(file.size() - 3), ":1"), one) << "a cut entry is left out";
    EXPECT_EQ(displayKeyEntries(file, "nodisplay"), QByteArray());
}

TEST_F(RootStart, PlayerRunsAsItsAccountInAPrivateFolderThatIsGoneWhenItEnds)
{
    // A folder an earlier run left behind, its player long gone.
    ASSERT_TRUE(QDir().mkpath(records() + QStringLiteral("/player-stale/home")));

    starter.startWatched(QStringLiteral("/bin/sleep 1"), {}, -1);
    const StartedProgram player = waitForPlayer();
    ASSERT_GT(player.pid, 0);
    EXPECT_EQ(player.account, account->uid);
    const QString session = records() + QLatin1Char('/') + QString::fromLatin1(player.session);
    EXPECT_EQ(entriesOf(records()), (QStringList{QString::fromLatin1(player.session), QStringLiteral("players")}))
        << "the stale folder is still there";

    const struct stat folder = statusOf(session);
    EXPECT_EQ(folder.st_uid, 0u);
    EXPECT_EQ(folder.st_gid, account->gid);
    EXPECT_EQ(folder.st_mode & 07777, 0750u);
    const struct stat home = statusOf(session + QStringLiteral("/home"));
    EXPECT_EQ(home.st_uid, account->uid);
    EXPECT_EQ(home.st_mode & 07777, 0700u);
    const struct stat key = statusOf(session + QStringLiteral("/Xauthority"));
    EXPECT_EQ(key.st_uid, 0u);
    EXPECT_EQ(key.st_gid, account->gid);
    EXPECT_EQ(key.st_mode & 07777, 0640u);
    QFile keyFile(session + QStringLiteral("/Xauthority"));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keyFile.readAll(), authorityEntry(256, "host", "7", "seven")) << "a key to another display was handed over";

    // The player's settings answer its privacy question, which a fresh home would ask each start.
    const QString settingsPath = session + QStringLiteral("/home/.config/vlc/vlcrc");
    const struct stat settings = statusOf(settingsPath);
    EXPECT_EQ(settings.st_uid, account->uid);
    EXPECT_EQ(settings.st_mode & 07777, 0600u);
    QFile settingsFile(settingsPath);
    ASSERT_TRUE(settingsFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(settingsFile.readAll().contains("\nqt-privacy-ask=0\n"));

    EXPECT_EQ(environmentOf(player.pid, "HOME"), QFile::encodeName(session) + "/home");
    EXPECT_EQ(environmentOf(player.pid, "XAUTHORITY"), QFile::encodeName(session) + "/Xauthority");
    EXPECT_EQ(environmentOf(player.pid, "XDG_CONFIG_HOME"), QFile::encodeName(session) + "/home/.config");
    EXPECT_EQ(environmentOf(player.pid, "DISPLAY"), QByteArray(":7"));

    EXPECT_TRUE(waitUntilOnlyTheRecordIsLeft()) << entriesOf(records()).join(u' ').toStdString();
}

TEST_F(RootStart, WithoutTheAccountNothingStartsAndTheMessageSaysHowToMakeIt)
{
    starter.setPlayerAccountName(QStringLiteral("brisklet-no-such-account"));
    try {
        starter.startWatched(QStringLiteral("/bin/sleep 1"), {}, -1);
        ADD_FAILURE() << "a player started without its account";
    } catch (const Failure& failure) {
        EXPECT_TRUE(failure.message().contains(QStringLiteral("useradd --system"))) << failure.what();
    }
    EXPECT_TRUE(StartedPrograms(records()).running().empty());
    EXPECT_EQ(entriesOf(records()), QStringList{QStringLiteral("players")});
}

TEST_F(RootStart, PlayersAccountSwappingLinksWhileRootStartsPlayersChangesNothingOfRoots)
{
    // What the links point at: a file and a folder of root's.
    const QString targets = dir.filePath(QStringLiteral("targets"));
    ASSERT_TRUE(QDir().mkpath(targets + QStringLiteral("/folder")));
    ::chmod(QFile::encodeName(targets).constData(), 0711);
    QFile target(targets + QStringLiteral("/target"));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("root's own");
    target.close();
    ::chmod(QFile::encodeName(target.fileName()).constData(), 0600);
    QFile inFolder(targets + QStringLiteral("/folder/keep"));
    ASSERT_TRUE(inFolder.open(QIODevice::WriteOnly));
    inFolder.close();

    // The attacker, as the player's account: finds each player's folders through its own
    // processes and keeps planting links to root's file and folder under every name root uses.
    const QString stopFile = dir.filePath(QStringLiteral("stop-attack"));
    const QString script = QStringLiteral(R"(
while [ ! -e "$1" ]; do
  for environ in /proc/[0-9]*/environ; do
    home=$(tr '\0' '\n' < "$environ" 2>/dev/null | sed -n 's/^HOME=//p')
    case "$home" in "$3"/*) ;; *) continue ;; esac
    session=${home%/home}
    for name in .config .cache runtime Xauthority home; do
      mv -f "$home/$name" "$home/$name.moved" 2>/dev/null
      ln -sfn "$2/target" "$home/$name" 2>/dev/null && echo planted
      ln -sfn "$2/folder" "$home/$name.dir" 2>/dev/null
      ln -sfn "$2/target" "$session/$name" 2>/dev/null
    done
    mkdir -p "$home/deep/er" && ln -sfn "$2/folder" "$home/deep/er/link" 2>/dev/null
  done
done)");
    QProcess attacker;
    attacker.start(QStringLiteral("setpriv"),
                   {QStringLiteral("--reuid=") + QString::number(account->uid), QStringLiteral("--regid=") + QString::number(account->gid),
                    QStringLiteral("--clear-groups"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("attacker"),
                    stopFile, targets, records()});
    ASSERT_TRUE(attacker.waitForStarted());

    for (int start = 0; start < 12; ++start) {
        starter.startWatched(QStringLiteral("/bin/sleep 0.4"), {}, -1);
        EXPECT_TRUE(waitUntilOnlyTheRecordIsLeft()) << "start " << start << ": " << entriesOf(records()).join(u' ').toStdString();
    }
    QFile(stopFile).open(QIODevice::WriteOnly);
    ASSERT_TRUE(attacker.waitForFinished(10'000));
    EXPECT_TRUE(attacker.readAllStandardOutput().contains("planted")) << "the attack never reached a player's folder";

    const struct stat after = statusOf(target.fileName());
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_gid, 0u);
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), QByteArray("root's own"));
    EXPECT_TRUE(QFileInfo::exists(inFolder.fileName())) << "the removal followed a link into root's folder";
    EXPECT_EQ(statusOf(targets + QStringLiteral("/folder")).st_uid, 0u);
}
