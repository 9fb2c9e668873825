// SPDX-License-Identifier: GPL-2.0-or-later
// The real stop command, in a PID namespace of its own: it ends the players of the account that
// runs the program (for root also those its wrapper runs as nobody), never another user's.

#include "platform/ProcessStarter.h"
#include "platform/Registry.h"
#include "stream/PlayerLauncher.h"
#include "tests/e2e/E2eHarness.h"
#include "tests/support/OtherAccount.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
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

} // namespace

TEST(StopPlayersE2eTest, EndsOnlyTheUsersOwnPlayers)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can start a player as another account";
    if (!continueInOwnNamespaces())
        return;

    // A stand-in player: an idle program under the name the stop command looks for.
    QTemporaryDir dir;
    const QString player = dir.filePath(QStringLiteral("vlc"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), player));
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther));
    ASSERT_TRUE(QFile::setPermissions(player, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    const auto start = [&](const QStringList& asAccount) {
        qint64 pid = 0;
        const QStringList arguments = asAccount + QStringList{QStringLiteral("--"), player, QStringLiteral("300")};
        EXPECT_TRUE(QProcess::startDetached(QStringLiteral("setpriv"), arguments, QString(), &pid));
        return static_cast<pid_t>(pid);
    };
    const QString nobody = QString::number(test::nobodyAccount().pw_uid);
    const pid_t own = start({QStringLiteral("--reuid=0")});
    const pid_t wrapped = start({QStringLiteral("--reuid=") + nobody, QStringLiteral("--regid=") + nobody, QStringLiteral("--clear-groups")});
    const pid_t otherUsers = start({QStringLiteral("--reuid=4321"), QStringLiteral("--regid=4321"), QStringLiteral("--clear-groups")});
    QElapsedTimer waited;
    waited.start();
    while (!(runs(own) && runs(wrapped) && runs(otherUsers)) && waited.elapsed() < 5'000)
        QThread::msleep(20);
    ASSERT_TRUE(runs(own) && runs(wrapped) && runs(otherUsers));

    DetachedProcessStarter processes;
    FileRegistry registry(dir.filePath(QStringLiteral("registry")));
    PlayerLauncher(processes, registry).StopPlayers();

    waited.restart();
    while ((runs(own) || runs(wrapped)) && waited.elapsed() < 5'000) {
        for (pid_t pid : {own, wrapped, otherUsers})
            ::waitpid(pid, nullptr, WNOHANG); // in the namespace we are their adoptive parent
        QThread::msleep(20);
    }
    EXPECT_FALSE(runs(own));
    EXPECT_FALSE(runs(wrapped));
    EXPECT_TRUE(runs(otherUsers));
    stopPlayer(otherUsers);
}
