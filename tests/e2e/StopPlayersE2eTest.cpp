// SPDX-License-Identifier: GPL-2.0-or-later
// The real stop, in a PID namespace of its own: it ends the players this program started, in
// this run or an earlier one (as root: those running as the player's account), and never the
// user's own unrelated player, not even one whose process id a stale record names.

#include "platform/ProcessStarter.h"
#include "platform/Registry.h"
#include "platform/StartedPrograms.h"
#include "stream/PlayerLauncher.h"
#include "tests/e2e/E2eHarness.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace brisklet;
using namespace brisklet::e2e;

namespace {

bool runs(pid_t pid)
{
    const std::vector<RunningPlayer> players = runningPlayers();
    return std::any_of(players.begin(), players.end(), [pid](const RunningPlayer& p) { return p.pid == pid; });
}

// The newest player that is not among `known`.
std::optional<pid_t> newPlayer(const std::vector<pid_t>& known)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5'000) {
        for (const RunningPlayer& player : runningPlayers())
            if (std::find(known.begin(), known.end(), player.pid) == known.end())
                return player.pid;
        QThread::msleep(20);
    }
    return std::nullopt;
}

} // namespace

TEST(StopPlayersE2eTest, EndsOnlyThePlayersThisProgramStarted)
{
    if (!continueInOwnNamespaces())
        return;

    // A stand-in player: an idle program under the player's name.
    QTemporaryDir dir;
    const QString player = dir.filePath(QStringLiteral("vlc"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), player));
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther));
    ASSERT_TRUE(QFile::setPermissions(player, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    const QString records = dir.filePath(QStringLiteral("runtime"));

    // The user's own film, in a player of the same name that this program did not start.
    qint64 ownPid = 0;
    ASSERT_TRUE(QProcess::startDetached(player, {QStringLiteral("300")}, QString(), &ownPid));
    const pid_t usersOwn = static_cast<pid_t>(ownPid);
    std::vector<pid_t> known{usersOwn};
    ASSERT_TRUE(newPlayer({}));

    // One player from an earlier run of the program, one from this run.
    {
        DetachedProcessStarter earlierRun(std::chrono::seconds(3), {}, records);
        earlierRun.startWatched(QLatin1Char('"') + player + QStringLiteral("\" 300"), {}, -1);
    }
    const std::optional<pid_t> earlier = newPlayer(known);
    ASSERT_TRUE(earlier);
    known.push_back(*earlier);
    DetachedProcessStarter processes(std::chrono::seconds(3), {}, records);
    FileRegistry registry(dir.filePath(QStringLiteral("registry")));
    PlayerLauncher launcher(processes, registry);
    processes.startWatched(QLatin1Char('"') + player + QStringLiteral("\" 300"), {}, -1);
    const std::optional<pid_t> current = newPlayer(known);
    ASSERT_TRUE(current);
    known.push_back(*current);

    // A stale record that names the user's player's id, as a reused id would: a start time
    // that is not its own.
    {
        QFile record(records + QStringLiteral("/players"));
        ASSERT_TRUE(record.open(QIODevice::Append));
        record.write(QByteArray::number(usersOwn) + " 1 " + QByteArray::number(::geteuid()) + " -\n");
    }

    launcher.StopPlayers();

    QElapsedTimer waited;
    waited.start();
    while ((runs(*earlier) || runs(*current)) && waited.elapsed() < 5'000) {
        for (pid_t pid : known)
            ::waitpid(pid, nullptr, WNOHANG); // in the namespace we are the adoptive parent of all
        QThread::msleep(20);
    }
    EXPECT_FALSE(runs(*earlier));
    EXPECT_FALSE(runs(*current));
    EXPECT_TRUE(runs(usersOwn)) << "the user's own player was stopped";
    stopPlayer(usersOwn);
}
