// SPDX-License-Identifier: GPL-2.0-or-later
// The stream password with the real player started by root: it stands on no command line, in
// no file another account can read while the player runs or after it has ended, and the player
// keeps no list of recent addresses.

#include "platform/Failure.h"
#include "platform/ProcessStarter.h"
#include "platform/Registry.h"
#include "platform/StartedPrograms.h"
#include "stream/CredentialPlaylist.h"
#include "stream/PlayerLauncher.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace brisklet;

namespace {

// Made at run time, so that neither this file nor the test program holds it.
const QByteArray kPassword = "pw-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);

// The files holding `text` that the account "nobody" can read below `folders`.
QString readableByAnotherAccount(const QStringList& folders, const QByteArray& text)
{
    QProcess grep;
    grep.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                                      QStringLiteral("--clear-groups"), QStringLiteral("grep"),
                                                      QStringLiteral("-rlsaF"), QString::fromLatin1(text)}
                                              + folders);
    grep.waitForFinished(60'000);
    return QString::fromLocal8Bit(grep.readAllStandardOutput());
}

// Every file below `folder` that holds `text`, whoever may read it.
QString holding(const QString& folder, const QByteArray& text)
{
    QProcess grep;
    grep.start(QStringLiteral("grep"), {QStringLiteral("-rlsaF"), QString::fromLatin1(text), folder});
    grep.waitForFinished(60'000);
    return QString::fromLocal8Bit(grep.readAllStandardOutput());
}

QByteArray commandLineOf(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll().replace('\0', ' ') : QByteArray();
}

} // namespace

TEST(PrivatePasswordE2eTest, PasswordIsReadableByNoOtherAccountWhileThePlayerRunsOrAfterwards)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can look as a second account";
    QTemporaryDir dir;
    ::chmod(QFile::encodeName(dir.path()).constData(), 0711);
    const QString records = dir.filePath(QStringLiteral("run"));
    FileRegistry registry(dir.filePath(QStringLiteral("registry")));
    registry.write(PlayerLauncher::playerCommandValue(),
                   QStringLiteral("\"/usr/bin/vlc\" --no-one-instance -I dummy --vout dummy --aout dummy \"%1\""));
    DetachedProcessStarter processes(std::chrono::seconds(3), DetachedProcessStarter::defaultProgramDirs(), records);
    PlayerLauncher launcher(processes, registry);
    CredentialPlaylist playlist(records);

    // Nothing listens there: the player tries, fails and waits.
    const QString argument = playlist.write(QStringLiteral("http://root:") + QString::fromLatin1(kPassword) + QStringLiteral("@127.0.0.1:9/1:0:1:A:1:1:C00000:0:0:0:"));
    launcher.StartPlayer(launcher.FindPlayerCommand(), QLatin1Char('"') + argument + QLatin1Char('"'), playlist.takeFile());
    const std::vector<StartedProgram> started = StartedPrograms(records).running();
    ASSERT_EQ(started.size(), 1u);
    QThread::sleep(3); // the player has read its playlist and tried the stream

    const QByteArray commandLine = commandLineOf(started[0].pid);
    EXPECT_TRUE(commandLine.contains("--no-qt-recentplay")) << commandLine.constData();
    EXPECT_FALSE(commandLine.contains(kPassword)) << commandLine.constData();
    const QStringList places{QStringLiteral("/tmp"), QStringLiteral("/run"), QStringLiteral("/var/tmp"), QStringLiteral("/dev/shm"),
                             dir.path()};
    EXPECT_EQ(readableByAnotherAccount(places, kPassword).toStdString(), "") << "while the player runs";
    EXPECT_EQ(holding(records, kPassword).toStdString(), "") << "a file of the player's holds the password";

    launcher.StopPlayers();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10'000 && QDir(records).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size() > 1) {
        QCoreApplication::processEvents();
        QThread::msleep(50);
    }
    EXPECT_EQ(QDir(records).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("players")})
        << "the player's folder is left after it ended";
    EXPECT_EQ(readableByAnotherAccount(places, kPassword).toStdString(), "") << "after the player ended";
}
