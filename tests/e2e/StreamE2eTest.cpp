// SPDX-License-Identifier: GPL-2.0-or-later
// The stream monitor with the real player, the real stop command and the simulator executable:
// the player is started on the receiver's stream, demuxes it, and is replaced by a new one on
// the new PIDs when the receiver changes channel.

#include "platform/Clock.h"
#include "platform/Failure.h"
#include "platform/HttpClient.h"
#include "receiver/Epg.h"
#include "receiver/Receiver.h"
#include "receiver/ReceiverSession.h"
#include "stream/PlayerLauncher.h"
#include "stream/StreamMonitor.h"
#include "tests/e2e/E2eHarness.h"
#include "tests/support/RecordingAlerts.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <pwd.h>
#include <unistd.h>

using namespace brisklet;
using namespace brisklet::e2e;

namespace {

const QString kKanalSieben = QStringLiteral("1:0:1:2b66:3f9:1:c00000:0:0:0:");

// The simulator's first channel, shown at its start, and the one the test zaps to.
const DemuxExpectation kAlpenblickHd{QStringLiteral("http://127.0.0.1:31339/0,0064,00ff,0100,0101,00ff"),
                                     0x6dca, 0x00ff, 0x00ff, {0x0100, 0x0101}};
const DemuxExpectation kKanalSiebenStream{QStringLiteral("http://127.0.0.1:31339/0,0066,0300,0301,0302,0300"),
                                          0x2b66, 0x0300, 0x0300, {0x0301, 0x0302}};

// Thrown from inside the monitor's wait once the scenario has seen what it waited for.
struct ScenarioDone {};

// The window as the monitor sees it, with the real clock and the real event processing;
// `step` runs between the sleep steps, as the window's other handlers would.
class E2eHost final : public StreamMonitorHost {
public:
    E2eHost(Receiver& receiver, std::function<void()> step) : receiver_(receiver), step_(std::move(step)) {}

    // Real timers: the scenario looks between the events (see runMonitor).
    void after(double seconds, std::function<void()> then) override
    {
        clock_.callAfter(std::chrono::milliseconds(qRound64(seconds * 1000)), nullptr, std::move(then));
    }
    // Starts a monitor and runs the event loop, the scenario's step between its events, until
    // the step throws (the scenario is done or failed) or the monitor ends; its failure is thrown.
    void runMonitor(StreamRuns& runs, ReceiverSession& session, PlayerLauncher& launcher)
    {
        std::optional<Failure> failure;
        const auto monitor = StreamMonitor::create(*this, runs, session, launcher, nullptr,
                                                   [&](const Failure& f) { failure = f; });
        monitor->start();
        while (monitor->isRunning()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
            step_();
        }
        if (failure)
            throw *failure;
    }
    std::unique_ptr<HttpRequest> startEPG(std::function<void(std::exception_ptr)> done) override
    {
        if (!guide_)
            guide_ = std::make_unique<Epg>(receiver_, alerts_, [this](const QString& text) { guideText = text; });
        return guide_->start(std::move(done));
    }
    std::unique_ptr<Epg> guide_;
    QString receiverAddress() const override { return QStringLiteral("127.0.0.1"); }
    bool transcodeTicked() const override { return false; }
    TranscodeOptions transcodeOptions() const override { return {}; }
    std::array<int, 4> audioLanguageSlots() override { return {-1, -1, -1, -1}; }
    void showStatus(const QString& line) override { statusLines.append(line); }
    QStringList statusLines;

    QString guideText;

private:
    SystemClock clock_;
    test::RecordingAlerts alerts_;
    Receiver& receiver_;
    std::function<void()> step_;
};

} // namespace

TEST(StreamE2eTest, PlayerFollowsTheReceiverThroughAZap)
{
    if (!continueInOwnNamespaces())
        return;
    SimulatorProcess simulator;
    RegisteredPlayer player;
    ObservingProcessStarter processes;
    PlayerLauncher launcher(processes, player.registry());
    CurlHttpClient inet1(std::chrono::seconds(5));
    CurlHttpClient inet2(std::chrono::seconds(5));
    ReceiverSession session(
        [&] {
            return ConnectionSettings{QStringLiteral("127.0.0.1"), QString::number(simulator.httpPort()), false,
                                      QStringLiteral("root"), QStringLiteral("tarnwick")};
        },
        inet1, inet2);
    Receiver& receiver = session.receiver();

    FollowZapScenario scenario(simulator, player, kAlpenblickHd, kKanalSieben, kKanalSiebenStream);
    const auto step = [&] {
        if (scenario.step())
            throw ScenarioDone{};
    };
    E2eHost host(receiver, step);
    StreamRuns runs;

    try {
        host.runMonitor(runs, session, launcher);
        FAIL() << "the monitor ended by itself";
    } catch (const ScenarioDone&) {
    } catch (const Failure& failure) {
        FAIL() << failure.what();
    }

    const QString command = launcher.FindPlayerCommand();
    std::vector<QString> commandLines;
    for (const ObservingProcessStarter::Start& start : processes.starts)
        commandLines.push_back(start.commandLine);
    EXPECT_EQ(commandLines, (std::vector<QString>{ObservingProcessStarter::stopLine(),
                                                  command + QStringLiteral(" --no-qt-recentplay ") + kAlpenblickHd.url + QStringLiteral(" --audio-track 0"),
                                                  ObservingProcessStarter::stopLine(),
                                                  command + QStringLiteral(" --no-qt-recentplay ") + kKanalSiebenStream.url + QStringLiteral(" --audio-track 0")}));
    // The first player was still running when the second stop command started, and is gone now.
    ASSERT_EQ(processes.starts.size(), 4u);
    const std::vector<RunningPlayer>& beforeSecondStop = processes.starts[2].playersBefore;
    EXPECT_TRUE(std::any_of(beforeSecondStop.begin(), beforeSecondStop.end(),
                            [&](const RunningPlayer& p) { return p.pid == scenario.firstPlayer->pid; }));
    EXPECT_TRUE(processes.starts[0].playersBefore.empty());
    EXPECT_EQ(runningPlayers().size(), 1u);
    // As root the player runs as its own account, never as root or nobody.
    if (geteuid() == 0) {
        const passwd* account = getpwnam("brisklet-player");
        ASSERT_NE(account, nullptr);
        EXPECT_EQ(scenario.firstPlayer->uid, account->pw_uid);
        EXPECT_EQ(scenario.secondPlayer->uid, account->pw_uid);
    }
    EXPECT_TRUE(host.guideText.startsWith(QStringLiteral("Kanal Sieben")));
}
