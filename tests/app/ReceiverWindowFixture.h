// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "app/MainWindow.h"
#include "app/Services.h"
#include "platform/Drive.h"
#include "platform/HttpClient.h"
#include "platform/Registry.h"
#include "sim/Simulator.h"
#include "tests/support/RecordingAlerts.h"
#include "tests/support/RecordingProcessStarter.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/VirtualClock.h"
#include "tests/support/WindowSettle.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace brisklet::test {

// A window talking to a simulated receiver on loopback through real HTTP clients (with a
// short time-out), with a real registry and drive C in a temporary folder and fakes for the
// clock, the process starter and the message box.
class ReceiverWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override { window.reset(); }

    Services services()
    {
        return {registry, drive, clock, processes, inet1, inet2, alerts, endProgram};
    }

    // A shown window whose address and port boxes point at the simulator.
    MainWindow& openWindow()
    {
        window = std::make_unique<MainWindow>(services());
        window->controls().text1->setText(QStringLiteral("127.0.0.1"));
        window->controls().text7->setText(QString::number(simulator->httpPort()));
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return *window;
    }

    const MainWindowControls& controls() const { return window->controls(); }
    // Clicks, then lets the event loop run what the click set going: the actions that ask the
    // receiver, and the stream monitor's steps (on the virtual clock they come at once) until no
    // monitor runs any more.
    void click(QWidget* button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        runWhileStreaming();
    }
    void runWhileStreaming()
    {
        for (int round = 0; window; ++round) {
            ASSERT_LT(round, 100'000) << "the stream monitor never ended";
            runUntilIdle();
            if (!window || !window->isStreaming() || !clock.runNextTimer())
                break;
        }
    }
    // Runs the event loop until no action waits for the receiver; no virtual time passes.
    void runUntilIdle()
    {
        if (window)
            settle(window.get());
    }

    // What the receiver was asked, less the one question of which interface it speaks.
    std::vector<std::string> requests() const
    {
        std::vector<std::string> asked;
        for (const std::string& line : simulator->requestLog())
            if (line.rfind("GET /web/deviceinfo ", 0) != 0)
                asked.push_back(line);
        return asked;
    }

    QTemporaryDir dir_;
    FileRegistry registry{dir_.filePath(QStringLiteral("registry"))};
    Drive drive{dir_.filePath(QStringLiteral("drive_c"))};
    VirtualClock clock;
    RecordingProcessStarter processes;
    CurlHttpClient inet1{std::chrono::milliseconds(1500)};
    CurlHttpClient inet2{std::chrono::milliseconds(1500)};
    RecordingAlerts alerts;
    std::unique_ptr<sim::Simulator> simulator = std::make_unique<sim::Simulator>();
    int endProgramCalls = 0;
    std::function<void()> endProgram = [this] { ++endProgramCalls; };
    std::unique_ptr<MainWindow> window;
};

} // namespace brisklet::test
