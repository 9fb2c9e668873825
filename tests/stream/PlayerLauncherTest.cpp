#include "platform/Failure.h"
#include "platform/Registry.h"
#include "stream/PlayerLauncher.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RecordingProcessStarter.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brisklet;

namespace {

class PlayerLauncherTest : public ::testing::Test {
protected:
    void registerPlayer(const QString& command) { registry.write(PlayerLauncher::playerCommandValue(), command); }

    QTemporaryDir root;
    FileRegistry registry{root.path()};
    test::RecordingProcessStarter processes;
    QStringList reported;
    PlayerLauncher launcher{processes, registry, [this](const Failure& failure) { reported.append(failure.message()); }};
};

TEST_F(PlayerLauncherTest, StopPlayersStartsTheStopCommandOnce)
{
    launcher.StopPlayers();
    EXPECT_EQ(processes.started, QStringList{QStringLiteral("pkill -x vlc")});
}

TEST_F(PlayerLauncherTest, StopToolThatCannotStartFails)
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
        EXPECT_TRUE(failure.message().contains(PlayerLauncher::playerCommandValue()));
    }
}

TEST_F(PlayerLauncherTest, UnregisteredPlayerFails)
{
    EXPECT_THROW(launcher.FindPlayerCommand(), Failure);
}

TEST_F(PlayerLauncherTest, StartPlayerStartsCommandBlankArguments)
{
    launcher.StartPlayer(QStringLiteral("\"/usr/bin/vlc\" --started-from-file"),
                         QStringLiteral("http://box:31339/0,0066,00ff,0100,00ff --audio-track 0"));
    EXPECT_EQ(processes.started,
              QStringList{QStringLiteral(
                  "\"/usr/bin/vlc\" --started-from-file http://box:31339/0,0066,00ff,0100,00ff --audio-track 0")});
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
        PlayerLauncher shortLived(starter, registry, [&](const Failure&) { reportedAfterwards = true; });
        shortLived.StartPlayer(QStringLiteral("vlc"), QStringLiteral("x"));
    }
    starter.earlyEndReports.at(0)(EarlyEnd{QStringLiteral("vlc"), 100, QStringLiteral("exit status 1"), {}});
    EXPECT_FALSE(reportedAfterwards);
}

} // namespace
