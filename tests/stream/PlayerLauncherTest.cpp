// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Failure.h"
#include "platform/Registry.h"
#include "stream/PlayerLauncher.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RecordingProcessStarter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace brisklet;

namespace {

class PlayerLauncherTest : public ::testing::Test {
protected:
    void registerPlayer(const QString& command) { registry.write(PlayerLauncher::playerCommandValue(), command); }

    QTemporaryDir root;
    FileRegistry registry{root.path()};
    test::RecordingProcessStarter processes;
    QStringList reported;
    PlayerLauncher launcher{processes, registry, {}, [this](const Failure& failure) { reported.append(failure.message()); }};
};

TEST_F(PlayerLauncherTest, StopPlayersStopsTheStartedPlayersOnce)
{
    launcher.StopPlayers();
    EXPECT_EQ(processes.started, QStringList{test::RecordingProcessStarter::stopLine()});
}

TEST_F(PlayerLauncherTest, StopThatCannotReadItsRecordFails)
{
    processes.failWhen = [](const QString&) { return true; };
    EXPECT_THROW(launcher.StopPlayers(), Failure);
}

TEST_F(PlayerLauncherTest, FindPlayerCommandCutsTheFilePlaceholder)
{
    registerPlayer(QStringLiteral("\"/usr/bin/vlc\" --started-from-file \"%1\""));
    EXPECT_EQ(launcher.FindPlayerCommand(), QStringLiteral("\"/usr/bin/vlc\" --started-from-file"));
}

TEST_F(PlayerLauncherTest, FindPlayerCommandCutsFiveCharactersWhateverTheyAre)
{
    registerPlayer(QStringLiteral("/opt/player/run-vlc.sh"));
    EXPECT_EQ(launcher.FindPlayerCommand(), QStringLiteral("/opt/player/run-v"));
    registerPlayer(QStringLiteral("abcde"));
    EXPECT_EQ(launcher.FindPlayerCommand(), QString());
}

TEST_F(PlayerLauncherTest, RegisteredCommandShorterThanFiveCharactersFails)
{
    registerPlayer(QStringLiteral("vlc"));
    try {
        launcher.FindPlayerCommand();
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_TRUE(failure.message().contains(QStringLiteral("shorter than five characters")));
        EXPECT_TRUE(failure.message().contains(registry.filePath(PlayerLauncher::playerCommandValue())));
    }
}

TEST_F(PlayerLauncherTest, UnregisteredPlayerFails)
{
    EXPECT_THROW(launcher.FindPlayerCommand(), Failure);
}

TEST(PlayerLauncher, FindPlayerCommandLooksInTheUsersStoreThenPresetsThenTheDesktopEntryThenThePath)
{
    QTemporaryDir dir;
    const auto writeFile = [&](const QString& relativePath, const QByteArray& bytes, QFile::Permissions permissions) {
        const QString path = dir.filePath(relativePath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        QFile::setPermissions(path, permissions);
    };
    const QFile::Permissions readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther;
    FileRegistry presets(dir.filePath(QStringLiteral("etc")));
    FileRegistry registry(dir.filePath(QStringLiteral("user")), dir.filePath(QStringLiteral("etc")));
    test::RecordingProcessStarter processes;
    PlayerLauncher launcher(processes, registry,
                            {{dir.filePath(QStringLiteral("share/applications"))}, {dir.filePath(QStringLiteral("bin"))}});
    const QString value = PlayerLauncher::playerCommandValue();

    try {
        launcher.FindPlayerCommand();
        FAIL() << "a player found where there is none";
    } catch (const Failure& failure) {
        EXPECT_TRUE(failure.message().startsWith(QStringLiteral("No player found: no command in ") + registry.filePath(value)))
            << failure.what();
    }
    writeFile(QStringLiteral("bin/vlc"), "#!/bin/sh\n", readable | QFile::ExeOwner | QFile::ExeOther);
    // A player found by itself never hands a new start to one still running.
    const QString noHandOver = QStringLiteral(" --no-one-instance --no-one-instance-when-started-from-file");
    EXPECT_EQ(launcher.FindPlayerCommand(),
              QLatin1Char('"') + dir.filePath(QStringLiteral("bin/vlc")) + QLatin1Char('"') + noHandOver);
    writeFile(QStringLiteral("share/applications/vlc.desktop"), "[Desktop Entry]\nExec=/usr/bin/vlc --started-from-file %U\n", readable);
    EXPECT_EQ(launcher.FindPlayerCommand(), QStringLiteral("/usr/bin/vlc --started-from-file") + noHandOver);
    presets.write(value, QStringLiteral("\"/opt/preset/vlc\" \"%1\""));
    EXPECT_EQ(launcher.FindPlayerCommand(), QStringLiteral("\"/opt/preset/vlc\""));
    registry.write(value, QStringLiteral("\"/home/me/vlc\" \"%1\""));
    EXPECT_EQ(launcher.FindPlayerCommand(), QStringLiteral("\"/home/me/vlc\""));

    // What stands in the user's own store and cannot be read is a failure, never a reason to look further.
    QFile::remove(registry.filePath(value));
    ASSERT_EQ(::mkfifo(QFile::encodeName(registry.filePath(value)).constData(), 0600), 0);
    EXPECT_THROW(launcher.FindPlayerCommand(), Failure);
}

TEST_F(PlayerLauncherTest, StartPlayerStartsCommandNoRecentListArguments)
{
    launcher.StartPlayer(QStringLiteral("\"/usr/bin/vlc\" --started-from-file"),
                         QStringLiteral("http://box:31339/0,0066,00ff,0100,00ff --audio-track 0"));
    // The player keeps no list of recent addresses, which would hold a stream's password.
    EXPECT_EQ(processes.started,
              QStringList{QStringLiteral("\"/usr/bin/vlc\" --started-from-file --no-qt-recentplay "
                                         "http://box:31339/0,0066,00ff,0100,00ff --audio-track 0")});
    EXPECT_EQ(processes.handedFiles, std::vector<QByteArray>{QByteArray()});
}

TEST_F(PlayerLauncherTest, PlayerThatCannotStartFails)
{
    processes.failWhen = [](const QString& line) { return line.startsWith(QStringLiteral("missing")); };
    EXPECT_THROW(launcher.StartPlayer(QStringLiteral("missing"), QStringLiteral("x")), Failure);
    EXPECT_TRUE(processes.started.isEmpty());
}

TEST_F(PlayerLauncherTest, PlayerEndingOnItsOwnSoonAfterItsStartIsReportedWithStatusAndLastLine)
{
    launcher.StartPlayer(QStringLiteral("\"/usr/local/lib/brisklet/vlc\""), QStringLiteral("http://box:31339/0,1,2,3,4"));
    ASSERT_EQ(processes.earlyEndReports.size(), 1u);
    processes.earlyEndReports[0](EarlyEnd{QStringLiteral("/usr/local/lib/brisklet/vlc"), 420,
                                          QStringLiteral("exit status 1"),
                                          QStringLiteral("VLC is not supposed to be run as root. Sorry.")});
    EXPECT_EQ(reported, QStringList{QStringLiteral("The player /usr/local/lib/brisklet/vlc ended 0.4 s after its "
                                                   "start, with exit status 1; its last line: VLC is not supposed "
                                                   "to be run as root. Sorry.")});

    reported.clear();
    launcher.StartPlayer(QStringLiteral("vlc"), QStringLiteral("x"));
    processes.earlyEndReports[1](EarlyEnd{QStringLiteral("vlc"), 2000, QStringLiteral("signal 11 (Segmentation fault)"), {}});
    EXPECT_EQ(reported, QStringList{QStringLiteral(
                            "The player vlc ended 2.0 s after its start, with signal 11 (Segmentation fault); it printed nothing")});
}

TEST_F(PlayerLauncherTest, PlayerEndingAfterALaterStopWasStoppedAndIsNotReported)
{
    launcher.StartPlayer(QStringLiteral("vlc"), QStringLiteral("first"));
    launcher.StopPlayers();
    launcher.StartPlayer(QStringLiteral("vlc"), QStringLiteral("second"));
    ASSERT_EQ(processes.earlyEndReports.size(), 2u);
    const EarlyEnd end{QStringLiteral("vlc"), 1500, QStringLiteral("exit status 0"), {}};
    processes.earlyEndReports[0](end);
    EXPECT_TRUE(reported.isEmpty());
    processes.earlyEndReports[1](end);
    EXPECT_EQ(reported.size(), 1);
}

TEST_F(PlayerLauncherTest, ReportArrivingAfterTheLauncherIsGoneIsDropped)
{
    test::RecordingProcessStarter starter;
    bool reportedAfterwards = false;
    {
        PlayerLauncher shortLived(starter, registry, {}, [&](const Failure&) { reportedAfterwards = true; });
        shortLived.StartPlayer(QStringLiteral("vlc"), QStringLiteral("x"));
    }
    starter.earlyEndReports.at(0)(EarlyEnd{QStringLiteral("vlc"), 100, QStringLiteral("exit status 1"), {}});
    EXPECT_FALSE(reportedAfterwards);
}

} // namespace
