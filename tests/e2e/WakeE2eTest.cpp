// SPDX-License-Identifier: GPL-2.0-or-later
// "Wakeup" in the real window against the simulator executable in deep standby, inside a network
// namespace of the test's own: the magic packets go to its loopback only. A saved receiver with
// a MAC address is woken and then sent the wake-up request; Escape gives the wait up; without a
// MAC address the user is told what is needed.
#include "app/MainWindow.h"
#include "app/Services.h"
#include "platform/Clock.h"
#include "platform/Drive.h"
#include "platform/HttpClient.h"
#include "platform/Registry.h"
#include "settings/ReceiverStore.h"
#include "tests/e2e/E2eHarness.h"
#include "tests/support/RecordingAlerts.h"
#include "tests/support/RecordingProcessStarter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <iostream>

using namespace brisklet;
using namespace brisklet::e2e;

namespace {

// The same address goes to the simulator through --mac and, in the first two tests, to the saved
// receiver, so the window's packets are for the box the simulator plays.
const QString kMac = QStringLiteral("02:1b:0a:2c:3d:4e");
// Shared the same way: the simulator gets it as --wake-port and the saved receiver as wakePort, so
// both sides use one port.
constexpr int kWakePort = 40009;

// The window with real HTTP clients and clock, its registry in a temporary folder and the saved
// receivers beside it.
struct WindowBeside {
    // Saves a receiver named Bedroom on the simulator's HTTP port with the given MAC, then builds
    // and shows the window and picks that receiver with Ctrl+1. The port field showing the
    // simulator's port is the check that the saved connection was loaded.
    explicit WindowBeside(const SimulatorProcess& simulator, const QString& mac)
    {
        // Keeps the application running when a window closes or is destroyed, since each test
        // makes and drops its own window.
        QApplication::setQuitOnLastWindowClosed(false);
        SavedReceiver bedroom;
        bedroom.name = QStringLiteral("Bedroom");
        bedroom.connection = {QStringLiteral("127.0.0.1"), QString::number(simulator.httpPort()), false,
                              QStringLiteral("root"), QStringLiteral("tarnwick")};
        bedroom.mac = mac;
        bedroom.wakePort = kWakePort;
        ReceiverStore(folder.filePath(QStringLiteral("receivers"))).add(bedroom);
        window = std::make_unique<MainWindow>(services);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), Qt::Key_1, Qt::ControlModifier); // the first saved receiver
        EXPECT_EQ(window->controls().text7->text(), QString::number(simulator.httpPort()));
    }
    QString status() const { return window->controls().statusBar1->currentMessage(); }

    // Declared first, so it exists before registry and drive take paths inside it, and it is
    // removed last, after every member that uses it.
    QTemporaryDir folder;
    FileRegistry registry{folder.filePath(QStringLiteral("registry"))};
    Drive drive{folder.filePath(QStringLiteral("drive_c"))};
    SystemClock clock;
    test::RecordingProcessStarter processes;
    CurlHttpClient inet1{std::chrono::seconds(5)};
    CurlHttpClient inet2{std::chrono::seconds(5)};
    test::RecordingAlerts alerts;
    // Built from the members above it, which C++ initialises in declaration order; the closing
    // callback does nothing here.
    Services services{registry, drive, clock, processes, inet1, inet2, alerts, [] {}};
    // Last member, so the window is destroyed first, while the services it was given and the
    // folder still exist.
    std::unique_ptr<MainWindow> window;
};

// Arguments for a simulator in deep standby that answers packets for kMac on kWakePort and boots
// after wakeDelay seconds; the tests pass 4, 60 and 1.
QStringList sleepingBox(const QString& wakeDelay)
{
    return {QStringLiteral("--dialect"), QStringLiteral("enigma2"), QStringLiteral("--deep-standby"), QStringLiteral("--mac"), kMac,
            QStringLiteral("--wake-port"), QString::number(kWakePort), QStringLiteral("--wake-delay"), wakeDelay};
}

// QStringList::contains compares whole entries, so the line must equal a log entry exactly.
bool logged(const SimulatorProcess& simulator, const QString& line) { return simulator.log().contains(line); }

// Lets the event loop run until `condition` holds, at most `ms`; whether it came to hold.
template <typename Condition>
bool eventually(Condition condition, int ms)
{
    QElapsedTimer waited;
    waited.start();
    // Polls in slices of at most 20 ms. The condition is asked once more after the loop, so one
    // that came true on the last pass still counts; a timeout gives false.
    while (!condition() && waited.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

} // namespace

TEST(WakeE2eTest, WakeupWakesABoxInDeepStandbyThenSendsTheWakeupRequest)
{
    if (!continueInOwnNamespaces())
        return;
    // A 4 s boot, so the answered wake-up request cannot come sooner than 4000 ms after the click.
    SimulatorProcess simulator(sleepingBox(QStringLiteral("4")));
    WindowBeside beside(simulator, kMac);

    QElapsedTimer sinceClick;
    sinceClick.start();
    QTest::mouseClick(beside.window->controls().command4, Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return beside.status().startsWith(QStringLiteral("Waking Bedroom from deep standby\u2026 ")); }, 5000))
        << beside.status().toStdString();
    EXPECT_TRUE(beside.status().endsWith(QStringLiteral(" s (Esc cancels)"))) << beside.status().toStdString();
    // The powerstate request answered with 200 is the wake-up request reaching the box once it is
    // up; 30 s leaves room for the boot plus the 2 s between questions.
    ASSERT_TRUE(eventually([&] { return logged(simulator, QStringLiteral("GET /web/powerstate?newstate=4 -> 200")); }, 30'000))
        << simulator.log().join(QLatin1Char('\n')).toStdString();
    const qint64 wokenAfterMs = sinceClick.elapsed();
    std::cout << "[ MEASURED ] Wakeup to the wake-up request answered: " << wokenAfterMs
              << " ms (the simulator boots in 4 s; the window asks every 2 s)" << std::endl;

    const QStringList log = simulator.log();
    // Three packets in all: the first starts the boot, and the other two find it booting already.
    EXPECT_EQ(log.count(QStringLiteral("WAKE packet -> waking")), 1) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log.count(QStringLiteral("WAKE packet -> booting already")), 2) << "three packets, 100 ms apart";
    EXPECT_GE(wokenAfterMs, 4000);
    EXPECT_LT(wokenAfterMs, 20'000) << "a question every 2 s once the box is up";
    EXPECT_TRUE(eventually([&] { return !beside.status().startsWith(QStringLiteral("Waking")); }, 2000));
    EXPECT_FALSE(beside.status().contains(QStringLiteral("fail"))) << beside.status().toStdString();
}

TEST(WakeE2eTest, EscapeGivesUpTheWait)
{
    if (!continueInOwnNamespaces())
        return;
    // With a 60 s boot the box stays down for the whole test, so only Escape can end the wait.
    SimulatorProcess simulator(sleepingBox(QStringLiteral("60")));
    WindowBeside beside(simulator, kMac);

    QTest::mouseClick(beside.window->controls().command4, Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return beside.status().startsWith(QStringLiteral("Waking Bedroom")); }, 5000));
    QTest::keyClick(beside.window.get(), Qt::Key_Escape);
    EXPECT_TRUE(eventually([&] { return beside.status() == QStringLiteral("Waking Bedroom was cancelled"); }, 2000))
        << beside.status().toStdString();
    // An always-false condition gives a plain 2.5 s wait with the event loop running, longer than
    // the 2 s between questions.
    eventually([] { return false; }, 2500); // a question would have come by now
    // No HTTP request appears in the simulator's log, neither before nor after Escape.
    for (const QString& line : simulator.log())
        EXPECT_FALSE(line.startsWith(QStringLiteral("GET "))) << line.toStdString();
}

TEST(WakeE2eTest, WithoutAMacAddressTheUserIsToldWhatIsNeeded)
{
    if (!continueInOwnNamespaces())
        return;
    SimulatorProcess simulator(sleepingBox(QStringLiteral("1")));
    // An empty MAC: the window cannot send a packet and must tell the user what to add.
    WindowBeside beside(simulator, QString());

    QTest::mouseClick(beside.window->controls().command4, Qt::LeftButton);
    const QString noMac = QStringLiteral("The receiver does not answer; a MAC address is needed to wake it from deep standby (Ctrl+P)");
    EXPECT_TRUE(eventually([&] { return beside.status() == noMac; }, 15'000)) << beside.status().toStdString();
    // No WAKE line at all, so no packet reached the simulator.
    EXPECT_FALSE(simulator.log().join(QLatin1Char('\n')).contains(QStringLiteral("WAKE")));
}
