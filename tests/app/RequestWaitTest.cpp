// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/app/ReceiverWindowFixture.h"

#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>
#include <algorithm>

namespace brisklet::test {
namespace {

const std::string kWakeupRequest = "GET /cgi-bin/admin?command=wakeup -> 200";

// Counts the paint events a widget receives.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The window while its requests wait for the receiver, with the program's own HTTP clients.
class RequestWaitTest : public ReceiverWindowFixture {
protected:
    bool sent(const std::string& request) const
    {
        const std::vector<std::string> log = requests();
        return std::find(log.begin(), log.end(), request) != log.end();
    }

    // A click as a user's arrives: through the window system, at the button's place.
    void userClick(QWidget* button)
    {
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, button->mapTo(window.get(), button->rect().center()));
    }
};

TEST_F(RequestWaitTest, WindowKeepsGoingWhileARequestWaitsAndEscapeAbandonsIt)
{
    simulator->stallPath("/cgi-bin/getServices");
    openWindow();
    auto* timer1 = window->findChild<QTimer*>(QStringLiteral("Timer1"));
    ASSERT_NE(timer1, nullptr);
    int ticks = 0;
    QObject::connect(timer1, &QTimer::timeout, [&] { ++ticks; });
    PaintCounter statusPaints(controls().statusBar1);

    QString statusWhileWaiting;
    bool busyWhileWaiting = false;
    bool wakeupSentWhileWaiting = true;
    int ticksWhileWaiting = 0;
    int paintsWhileWaiting = 0;
    QTimer::singleShot(1200, [&] {
        statusWhileWaiting = controls().statusBar1->currentMessage();
        busyWhileWaiting = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        ticksWhileWaiting = ticks;
        paintsWhileWaiting = statusPaints.paints;
        userClick(controls().command4); // "Wakeup", clicked while the bouquets wait
        QTest::qWait(100);
        wakeupSentWhileWaiting = sent(kWakeupRequest);
        QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    });

    click(controls().command9); // "Fill Channel List": over once the request is abandoned and Wakeup sent

    EXPECT_TRUE(statusWhileWaiting.contains(QStringLiteral("Waiting for 127.0.0.1:%1").arg(simulator->httpPort())))
        << statusWhileWaiting.toStdString();
    EXPECT_TRUE(busyWhileWaiting);
    EXPECT_GE(ticksWhileWaiting, 1) << "the clock ticks while the request waits";
    EXPECT_GE(paintsWhileWaiting, 1) << "the window repaints while the request waits";
    EXPECT_FALSE(wakeupSentWhileWaiting) << "an action waits for the one before it";
    EXPECT_TRUE(controls().statusBar1->currentMessage().endsWith(QStringLiteral("failed: cancelled")))
        << controls().statusBar1->currentMessage().toStdString();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The click made meanwhile ran once the abandoned action was over.
    // The receiver notes a request once it has answered it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sent(kWakeupRequest); }, 5000));
    simulator->releaseStalls();
}

TEST_F(RequestWaitTest, AnsweredRequestLeavesTheClockAndThePointerAsTheyWere)
{
    openWindow();

    click(controls().command4);

    EXPECT_TRUE(sent(kWakeupRequest));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(controls().statusBar1->currentMessage().contains(QStringLiteral("Waiting")));
}

// One action at a time: a stream monitor's step that falls due while an action waits for the
// receiver runs once that action is over, never inside it.
TEST_F(RequestWaitTest, MonitorStepDueDuringAWaitRunsAfterIt)
{
    registry.write(PlayerLauncher::playerCommandValue(), QStringLiteral("\"/usr/bin/vlc\" \"%1\""));
    simulator->stallPath("/cgi-bin/admin");
    openWindow();
    QTest::mouseClick(controls().command1, Qt::LeftButton); // looks, stops, and waits a second to start
    runUntilIdle();
    ASSERT_EQ(processes.started, QStringList{RecordingProcessStarter::stopLine()});

    QTest::mouseClick(controls().command4, Qt::LeftButton); // "Wakeup": waits for the stalled page
    QTest::qWait(300);
    clock.runNextTimer(); // the monitor's second is over while "Wakeup" waits
    QTest::qWait(300);
    const qsizetype startsWhileWaiting = processes.started.size();
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);

    EXPECT_EQ(startsWhileWaiting, 1) << "the monitor's step ran inside the action";
    for (int step = 0; step < 100 && processes.started.size() < 2; ++step) {
        runUntilIdle();
        clock.runNextTimer();
    }
    EXPECT_EQ(processes.started.size(), 2) << "the monitor's step ran once the action was over";
    window->endStreamMonitors();
    simulator->releaseStalls();
}

} // namespace
} // namespace brisklet::test
