// SPDX-License-Identifier: GPL-2.0-or-later
// The real window, as the user drives it, with the real services, the real player, the real
// stop command and the simulator executable: "Stream" starts a player on the receiver's
// current channel; while the monitor waits, the user fills the channel list, opens a bouquet
// and double-clicks another channel; the old player goes and a new one plays the new channel.

#include "app/MainWindow.h"
#include "app/Services.h"
#include "app/StatusClock.h"
#include "platform/Clock.h"
#include "platform/Drive.h"
#include "platform/Failure.h"
#include "platform/HttpClient.h"
#include "tests/e2e/E2eHarness.h"
#include "tests/support/RecordingAlerts.h"
#include "tests/support/WindowSettle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <pwd.h>
#include <unistd.h>

using namespace brisklet;
using namespace brisklet::e2e;

namespace {

// The simulator's channel at its start, and the channel of the "Favourites" bouquet the user picks.
const DemuxExpectation kAlpenblickHd{QStringLiteral("http://127.0.0.1:31339/0,0064,00ff,0100,0101,00ff"),
                                     0x6dca, 0x00ff, 0x00ff, {0x0100, 0x0101}};
const DemuxExpectation kKanalSiebenStream{QStringLiteral("http://127.0.0.1:31339/0,0066,0300,0301,0302,0300"),
                                          0x2b66, 0x0300, 0x0300, {0x0301, 0x0302}};
const QString kZapToKanalSieben = QStringLiteral("GET /cgi-bin/zapTo?path=1:0:1:2b66:3f9:1:c00000:0:0:0: -> 204");

template <typename Widget>
Widget* control(QWidget* window, const char* name)
{
    auto* found = window->findChild<Widget*>(QLatin1String(name));
    if (!found)
        throw Failure(QStringLiteral("the window has no %1").arg(QLatin1String(name)));
    return found;
}

// A user's double-click on the item with this text: press, release, then the double-click.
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

QStringList itemTexts(const QListWidget* list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts.append(list->item(row)->text());
    return texts;
}

// Ends the players still running when the test ends, however it ends, each by its process id.
struct PlayersStoppedAtEnd {
    ~PlayersStoppedAtEnd()
    {
        for (const RunningPlayer& player : runningPlayers())
            stopPlayer(player.pid);
    }
};

} // namespace

TEST(WindowStreamE2eTest, StreamClickPlaysAndFollowsAChannelDoubleClickedInTheWindow)
{
    if (!continueInOwnNamespaces())
        return;
    SimulatorProcess simulator;
    RegisteredPlayer player;
    const PlayersStoppedAtEnd playersStoppedAtEnd;
    QTemporaryDir driveFolder;
    ASSERT_TRUE(driveFolder.isValid());
    Drive drive(driveFolder.path());
    SystemClock clock;
    ObservingProcessStarter processes; // starts for real, and notes what ran when
    CurlHttpClient inet1(std::chrono::seconds(5));
    CurlHttpClient inet2(std::chrono::seconds(5));
    test::RecordingAlerts alerts;
    int endProgramCalls = 0;
    QApplication::setQuitOnLastWindowClosed(false);

    MainWindow window(
        Services{player.registry(), drive, clock, processes, inet1, inet2, alerts, [&] { ++endProgramCalls; }});
    auto* address = control<QLineEdit>(&window, "Text1");
    auto* port = control<QLineEdit>(&window, "Text7");
    auto* streamButton = control<QPushButton>(&window, "Command1");
    auto* fillButton = control<QPushButton>(&window, "Command9");
    auto* bouquets = control<QListWidget>(&window, "List1");
    auto* channels = control<QListWidget>(&window, "List2");
    auto* guide = control<QPlainTextEdit>(&window, "Text3");
    auto* status = control<QStatusBar>(&window, "StatusBar1");
    address->setText(QStringLiteral("127.0.0.1"));
    port->setText(QString::number(simulator.httpPort()));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Every status line but the clock's: a handler's failure would show there.
    const QString clockTail = statusClockText(QDateTime::currentDateTime()).mid(8);
    QStringList statusLines;
    QObject::connect(status, &QStatusBar::messageChanged, [&](const QString& line) {
        if (!line.isEmpty() && !line.endsWith(clockTail))
            statusLines.append(line);
    });

    // What the user does once the first player plays: all of it runs nested in the monitor's wait.
    QStringList bouquetsShown;
    QStringList channelsShown;
    QString guideAfterZap;
    QElapsedTimer sinceZap;
    const auto zapInTheWindow = [&] {
        QTest::mouseClick(fillButton, Qt::LeftButton);
        test::settle(fillButton);
        bouquetsShown = itemTexts(bouquets);
        doubleClickItem(bouquets, QStringLiteral("Favourites"));
        channelsShown = itemTexts(channels);
        doubleClickItem(channels, QStringLiteral("Kanal Sieben"));
        sinceZap.start();
        guideAfterZap = guide->toPlainText();
    };
    FollowZapScenario scenario(simulator, player, kAlpenblickHd, zapInTheWindow, kKanalSiebenStream);

    // The scenario looks on every few steps of the monitor's wait. When it is done, or has
    // failed, it lets the monitor end after its current wait: the click on "Stream" then returns.
    QString scenarioFailure;
    qint64 zapToNewStreamMs = -1;
    bool looking = false;
    QTimer lookout;
    lookout.setInterval(100);
    QObject::connect(&lookout, &QTimer::timeout, [&] {
        if (looking)
            return;
        looking = true;
        try {
            if (scenario.step()) {
                zapToNewStreamMs = sinceZap.elapsed();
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

    QElapsedTimer clicked;
    clicked.start();
    QTest::mouseClick(streamButton, Qt::LeftButton);
    while (window.isStreaming()) // the monitor runs on the event loop until the scenario ends it
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    const qint64 monitorMs = clicked.elapsed();
    lookout.stop();

    std::cout << "Stream click returned after " << monitorMs << " ms; from the channel double-click to the new "
              << "player demuxing: " << zapToNewStreamMs << " ms\n";
    ASSERT_TRUE(scenarioFailure.isEmpty()) << scenarioFailure.toStdString();
    ASSERT_TRUE(scenario.secondPlayer) << "the monitor ended before the scenario did; status lines: \""
                                       << statusLines.join(QStringLiteral("\", \"")).toStdString() << "\"\n"
                                       << describeState(simulator, player).toStdString();
    // No handler failed, and the monitor ended because it was told to, not through a failure.
    EXPECT_TRUE(statusLines.isEmpty()) << statusLines.join(QLatin1Char('\n')).toStdString();

    // The user's clicks went through the window to the receiver: bouquets, channels, the zap,
    // and the guide of the new channel.
    EXPECT_EQ(bouquetsShown.join(QLatin1Char('|')).toStdString(), "Favourites|Regional|Sport & Music");
    EXPECT_EQ(channelsShown.join(QLatin1Char('|')).toStdString(),
              "Alpenblick HD|Nordsee Eins|Kanal Sieben|Sport Arena|Testbild");
    EXPECT_TRUE(guideAfterZap.startsWith(QStringLiteral("Kanal Sieben"))) << guideAfterZap.toStdString();
    const QStringList log = simulator.log();
    const qsizetype zap = log.indexOf(kZapToKanalSieben);
    const qsizetype firstStream = log.indexOf(QStringLiteral("STREAM GET /0,0064,00ff,0100,0101,00ff -> served"));
    const qsizetype secondStream = log.indexOf(QStringLiteral("STREAM GET /0,0066,0300,0301,0302,0300 -> served"));
    ASSERT_GE(zap, 0) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_LT(firstStream, zap);
    EXPECT_GT(secondStream, zap);

    // Stop, the first player, stop, the second player: the registered command less its placeholder.
    const QString command = player.registeredCommand().chopped(5);
    QStringList commandLines;
    for (const ObservingProcessStarter::Start& start : processes.starts)
        commandLines.append(start.commandLine);
    const QStringList expectedCommandLines{ObservingProcessStarter::stopLine(),
                                           command + QStringLiteral(" --no-qt-recentplay ") + kAlpenblickHd.url + QStringLiteral(" --audio-track 0"),
                                           ObservingProcessStarter::stopLine(),
                                           command + QStringLiteral(" --no-qt-recentplay ") + kKanalSiebenStream.url + QStringLiteral(" --audio-track 0")};
    EXPECT_EQ(commandLines.join(QLatin1Char('\n')).toStdString(), expectedCommandLines.join(QLatin1Char('\n')).toStdString());
    ASSERT_EQ(processes.starts.size(), 4u);
    EXPECT_TRUE(processes.starts[0].playersBefore.empty());
    // The stop command, not the player itself, ended the first player: it still ran when the second stop started.
    const std::vector<RunningPlayer>& beforeSecondStop = processes.starts[2].playersBefore;
    EXPECT_TRUE(std::any_of(beforeSecondStop.begin(), beforeSecondStop.end(),
                            [&](const RunningPlayer& p) { return p.pid == scenario.firstPlayer->pid; }));
    const std::vector<RunningPlayer> running = runningPlayers();
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running.front().pid, scenario.secondPlayer->pid);
    if (geteuid() == 0) {
        const passwd* account = getpwnam("brisklet-player");
        ASSERT_NE(account, nullptr);
        EXPECT_EQ(scenario.firstPlayer->uid, account->pw_uid);
        EXPECT_EQ(scenario.secondPlayer->uid, account->pw_uid);
    }
    EXPECT_TRUE(alerts.shown.isEmpty()) << alerts.shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(endProgramCalls, 0);

    EXPECT_TRUE(stopPlayer(scenario.secondPlayer->pid));
    EXPECT_TRUE(runningPlayers().empty());
}
