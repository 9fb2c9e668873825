// SPDX-License-Identifier: GPL-2.0-or-later
// The real window against a simulated Enigma2 receiver whose web interface and stream ask for
// credentials, with the real player and the real stop command: "Stream" starts a player on the
// receiver's service; the user double-clicks another channel; a new player plays the new service.
// The password reaches the player in its private playlist, never on a command line.

#include "app/MainWindow.h"
#include "app/Services.h"
#include "platform/Clock.h"
#include "platform/Drive.h"
#include "platform/Failure.h"
#include "platform/HttpClient.h"
#include "tests/e2e/E2eHarness.h"
#include "tests/support/RecordingAlerts.h"

#include <QApplication>
#include "stream/PlayerLauncher.h"
#include "tests/support/WindowSettle.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <iostream>

using namespace brisklet;
using namespace brisklet::e2e;

namespace {

const QString kPassword = QStringLiteral("p#ss@w:rd"); // characters that break addresses
const QString kStreamAuthority = QStringLiteral("http://root:p%23ss%40w%3Ard@127.0.0.1:8001");
const DemuxExpectation kAlpenblickHd{kStreamAuthority + QStringLiteral("/1:0:1:6DCA:44D:1:C00000:0:0:0:"), 0x6dca, 0x00ff,
                                     0x00ff, {0x0100, 0x0101}};
const DemuxExpectation kKanalSieben{kStreamAuthority + QStringLiteral("/1:0:1:2B66:3F9:1:C00000:0:0:0:"), 0x2b66, 0x0300,
                                    0x0300, {0x0301, 0x0302}};

void doubleClickItem(QListWidget* list, const QString& text)
{
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    if (found.isEmpty())
        throw Failure(QStringLiteral("%1 shows no \"%2\"").arg(list->objectName(), text));
    list->scrollToItem(found.first());
    const QPoint at = list->visualItemRect(found.first()).center();
    QWidget* area = list->viewport();
    QTest::mousePress(area, Qt::LeftButton, {}, at);
    QTest::mouseRelease(area, Qt::LeftButton, {}, at);
    QTest::mouseDClick(area, Qt::LeftButton, {}, at);
    QTest::mouseRelease(area, Qt::LeftButton, {}, at);
    test::settle(list);
}

QString commandLineOf(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll().replace('\0', ' '));
}

struct PlayersStoppedAtEnd {
    ~PlayersStoppedAtEnd()
    {
        for (const RunningPlayer& player : runningPlayers())
            stopPlayer(player.pid);
    }
};

} // namespace

TEST(Enigma2WindowE2eTest, StreamPlaysTheServiceWithCredentialsAndFollowsADoubleClickedChannel)
{
    if (!continueInOwnNamespaces())
        return;
    SimulatorProcess simulator({QStringLiteral("--dialect"), QStringLiteral("enigma2"), QStringLiteral("--user"),
                                QStringLiteral("root"), QStringLiteral("--password"), kPassword});
    RegisteredPlayer player;
    const PlayersStoppedAtEnd playersStoppedAtEnd;
    QTemporaryDir driveFolder;
    ASSERT_TRUE(driveFolder.isValid());
    Drive drive(driveFolder.path());
    SystemClock clock;
    ObservingProcessStarter processes;
    CurlHttpClient inet1(std::chrono::seconds(5));
    CurlHttpClient inet2(std::chrono::seconds(5));
    test::RecordingAlerts alerts;
    QApplication::setQuitOnLastWindowClosed(false);

    Services services{player.registry(), drive, clock, processes, inet1, inet2, alerts, [] {}};
    services.playerPlaylistFolder = player.playlistFolder();
    MainWindow window(services);
    window.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QStringLiteral("127.0.0.1"));
    window.findChild<QLineEdit*>(QStringLiteral("Text7"))->setText(QString::number(simulator.httpPort()));
    window.findChild<QCheckBox*>(QStringLiteral("Check3"))->setChecked(true);
    window.findChild<QLineEdit*>(QStringLiteral("Text4"))->setText(QStringLiteral("root"));
    window.findChild<QLineEdit*>(QStringLiteral("Text5"))->setText(kPassword);
    auto* bouquets = window.findChild<QListWidget*>(QStringLiteral("List1"));
    auto* channels = window.findChild<QListWidget*>(QStringLiteral("List2"));
    auto* guide = window.findChild<QPlainTextEdit*>(QStringLiteral("Text3"));
    auto* status = window.findChild<QStatusBar*>(QStringLiteral("StatusBar1"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QString guideAfterZap;
    const auto zapInTheWindow = [&] {
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("Command9")), Qt::LeftButton);
        test::settle(&window);
        doubleClickItem(bouquets, QStringLiteral("Favourites"));
        doubleClickItem(channels, QStringLiteral("Kanal Sieben"));
        guideAfterZap = guide->toPlainText();
    };
    FollowZapScenario scenario(simulator, player, kAlpenblickHd, zapInTheWindow, kKanalSieben);
    QString scenarioFailure;
    QString firstPlayerCommandLine;
    bool looking = false;
    QTimer lookout;
    lookout.setInterval(100);
    QObject::connect(&lookout, &QTimer::timeout, [&] {
        if (looking)
            return;
        looking = true;
        try {
            const bool done = scenario.step();
            if (scenario.firstPlayer && firstPlayerCommandLine.isEmpty())
                firstPlayerCommandLine = commandLineOf(scenario.firstPlayer->pid);
            if (done) {
                lookout.stop();
                window.endStreamMonitors();
            }
        } catch (const Failure& failure) {
            scenarioFailure = failure.message();
            lookout.stop();
            window.endStreamMonitors();
        }
        looking = false;
    });
    lookout.start();

    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
    while (window.isStreaming()) // the monitor runs on the event loop until the scenario ends it
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    lookout.stop();

    ASSERT_TRUE(scenarioFailure.isEmpty()) << scenarioFailure.toStdString();
    ASSERT_TRUE(scenario.secondPlayer) << "the monitor ended first; status: " << status->currentMessage().toStdString() << "\n"
                                       << describeState(simulator, player).toStdString();
    EXPECT_TRUE(guideAfterZap.startsWith(QStringLiteral("Kanal Sieben\n"))) << guideAfterZap.toStdString();

    // The players got the playlist as a file with no name: the password stood on no command line,
    // neither ours nor the running players' as every account sees them, and in no folder.
    const QString playlist = QStringLiteral("fd://3");
    const QString command = player.registeredCommand().chopped(5) + QStringLiteral(" --no-qt-recentplay");
    QStringList commandLines;
    for (const ObservingProcessStarter::Start& start : processes.starts)
        commandLines.append(start.commandLine);
    const QString playerStart = command + QStringLiteral(" \"") + playlist + QStringLiteral("\" --audio-track 0");
    EXPECT_EQ(commandLines, (QStringList{ObservingProcessStarter::stopLine(), playerStart, ObservingProcessStarter::stopLine(), playerStart}));
    EXPECT_TRUE(QDir(player.playlistFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
    const QString secondPlayerCommandLine = commandLineOf(scenario.secondPlayer->pid);
    EXPECT_TRUE(secondPlayerCommandLine.contains(playlist)) << secondPlayerCommandLine.toStdString();
    for (const QString& line : commandLines + QStringList{firstPlayerCommandLine, secondPlayerCommandLine}) {
        EXPECT_FALSE(line.contains(QLatin1String("ss@w"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1String("p%23ss"))) << line.toStdString();
    }

    // The receiver was asked in its own dialect, and its stream with the credentials.
    const QStringList log = simulator.log();
    EXPECT_TRUE(log.contains(QStringLiteral("GET /web/deviceinfo with credentials -> 200"))) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("GET /web/zap?sRef=1%3A0%3A1%3A2B66%3A3F9%3A1%3AC00000%3A0%3A0%3A0%3A with credentials -> 200")))
        << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("STREAM GET /1:0:1:2B66:3F9:1:C00000:0:0:0: with credentials -> served")));
    EXPECT_TRUE(log.filter(QStringLiteral("/cgi-bin/")).isEmpty()) << log.join('\n').toStdString();
    const std::vector<RunningPlayer> running = runningPlayers();
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running.front().pid, scenario.secondPlayer->pid);
    EXPECT_TRUE(alerts.shown.isEmpty());
    EXPECT_EQ(status->currentMessage().contains(QLatin1String("failed")), false);
    std::cout << "Enigma2: the player followed the zap; command line of the second player: "
              << secondPlayerCommandLine.toStdString() << "\n";
}
