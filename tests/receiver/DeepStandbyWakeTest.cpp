// SPDX-License-Identifier: GPL-2.0-or-later
// The wake sequence step by step on a virtual clock: a box that answers gets the wake-up request
// at once; a silent one gets three packets 100 ms apart, then a question every 2 s for up to 90 s.
#include "platform/Failure.h"
#include "receiver/DeepStandbyWake.h"
#include "tests/support/VirtualClock.h"

#include <gtest/gtest.h>

using namespace brisklet;
using namespace std::chrono_literals;

namespace {

// A box that wakes `bootMs` after the first packet (never when negative); silent boxes either
// refuse at once or let a question go unanswered until its limit.
class FakeBox {
public:
    // With answersNow, every question is answered at once. bootMs counts from the first packet.
    // With refuses, a question that finds the box down returns after 1 ms instead of waiting out
    // its limit.
    FakeBox(test::VirtualClock& clock, bool answersNow, qint64 bootMs, bool refuses)
        : clock_(clock), answersNow_(answersNow), bootMs_(bootMs), refuses_(refuses)
    {
    }

    // Supplies the three steps the wake sequence calls: ask whether the box answers within a
    // limit, send one packet, and send the wake-up request. Each call is recorded with its virtual
    // time so the tests can check the timing.
    DeepStandbyWake::Steps steps()
    {
        return {
            [this](std::chrono::milliseconds limit, std::function<void(bool)> answered) {
                auto handle = std::make_unique<QObject>();
                probes.push_back({clock_.now(), limit});
                const bool up = awake();
                // The answer is fixed when the question is asked, not when the callback runs, so a
                // box that boots during a wait still reports silence for that question. An answer
                // or a refusal comes after 1 ms; an unanswered question takes its full limit.
                clock_.callAfter(up || refuses_ ? 1ms : limit, handle.get(), [answered, up] { answered(up); });
                return handle;
            },
            [this] {
                // The thrown text is the exact text one test expects from finished, so a send
                // failure must reach the signal unchanged.
                if (failPackets)
                    throw Failure(QStringLiteral("Cannot send the wake-up packet to 10.0.0.255:9: Network is unreachable"));
                packets.push_back(clock_.now());
                // Only the first packet starts the boot countdown; later packets do not restart
                // it.
                if (!firstPacket)
                    firstPacket = clock_.now();
            },
            [this](std::function<void(std::exception_ptr)> done) -> std::unique_ptr<HttpRequest> {
                wakeupsAt.push_back(clock_.now());
                auto request = std::make_unique<HttpRequest>();
                // The request completes without an exception 5 ms later on the virtual clock.
                clock_.callAfter(5ms, nullptr, [done] { done(nullptr); });
                return request;
            },
        };
    }

    bool awake() const
    {
        if (answersNow_)
            return true;
        // For example, with bootMs 7000 and the first packet at time t, any question asked at t +
        // 7000 ms or later is answered. A negative bootMs never wakes the box.
        return firstPacket && bootMs_ >= 0 && firstPacket->msecsTo(clock_.now()) >= bootMs_;
    }

    // The time and limit of each question, kept in the order asked.
    struct Probe {
        QDateTime at;
        std::chrono::milliseconds limit;
    };
    std::vector<Probe> probes;
    std::vector<QDateTime> packets;
    std::vector<QDateTime> wakeupsAt;
    bool failPackets = false;

private:
    test::VirtualClock& clock_;
    bool answersNow_;
    qint64 bootMs_;
    bool refuses_;
    // Stays unset until the first packet is sent.
    std::optional<QDateTime> firstPacket;
};

// finished stays unset until the signal arrives. It then holds the failure text, which is empty on
// success.
struct WakeRun {
    std::optional<QString> finished;
    QStringList progress;
};

WakeRun runToTheEnd(test::VirtualClock& clock, DeepStandbyWake& wake, std::function<void()> atEachStep = {})
{
    WakeRun run;
    QObject::connect(&wake, &DeepStandbyWake::finished, [&run](const QString& failure) { run.finished = failure; });
    QObject::connect(&wake, &DeepStandbyWake::progress, [&run](const QString& line) { run.progress.append(line); });
    wake.start();
    // Runs one timer at a time until finished is set, no timer is left, or 10 000 timers have run
    // as a guard. atEachStep runs after each timer so a test can act in the middle of the
    // sequence.
    for (int steps = 0; !run.finished && steps < 10'000 && clock.runNextTimer(); ++steps)
        if (atEachStep)
            atEachStep();
    // What is left (a tick of the progress line) must not act any more.
    while (clock.runNextTimer()) {}
    return run;
}

} // namespace

TEST(DeepStandbyWakeTest, ABoxThatAnswersGetsTheWakeupRequestAndNoPacket)
{
    test::VirtualClock clock;
    // A box that answers at once.
    FakeBox box(clock, true, -1, false);
    DeepStandbyWake wake(clock, QStringLiteral("Living room"), true, box.steps());
    const QDateTime start = clock.now();
    const WakeRun run = runToTheEnd(clock, wake);
    EXPECT_EQ(run.finished, QString());
    ASSERT_EQ(box.probes.size(), 1u);
    // The first question allows 3 s; later questions allow 2 s.
    EXPECT_EQ(box.probes[0].limit, 3000ms);
    EXPECT_TRUE(box.packets.empty());
    ASSERT_EQ(box.wakeupsAt.size(), 1u);
    // The request follows the 1 ms answer well within 200 ms, long before any 2 s wait.
    EXPECT_LT(start.msecsTo(box.wakeupsAt[0]), 200);
    // No progress line is shown when there is nothing to wait for.
    EXPECT_TRUE(run.progress.isEmpty());
}

TEST(DeepStandbyWakeTest, ASilentBoxGetsThreePacketsThenQuestionsEveryTwoSecondsUntilItAnswers)
{
    // Both kinds of silence must give the same sequence; only the time of the first packet
    // differs.
    for (const bool refuses : {true, false}) {
        SCOPED_TRACE(refuses ? "refused at once" : "left unanswered");
        test::VirtualClock clock;
        FakeBox box(clock, false, 7000, refuses);
        DeepStandbyWake wake(clock, QStringLiteral("Bedroom"), true, box.steps());
        const QDateTime start = clock.now();
        const WakeRun run = runToTheEnd(clock, wake);

        EXPECT_EQ(run.finished, QString());
        ASSERT_EQ(box.packets.size(), 3u);
        // A refusal arrives after 1 ms, so the first packet goes out near 0. An unanswered first
        // question holds the packets back for its 3000 ms limit.
        EXPECT_NEAR(start.msecsTo(box.packets[0]), refuses ? 0 : 3000, 150); // after the first question's silence
        // The virtual clock runs a timer within 100 ms after its time.
        for (std::size_t i = 1; i < box.packets.size(); ++i) {
            EXPECT_GE(box.packets[i - 1].msecsTo(box.packets[i]), 100) << i;
            EXPECT_LE(box.packets[i - 1].msecsTo(box.packets[i]), 200) << i;
        }
        // Questions every 2 s after the packets; the box is up from 7 s, so the fourth finds it.
        ASSERT_EQ(box.probes.size(), 5u);
        // Question 1 is measured from the last packet, and each later question from the one before
        // it. The box counts 7 s from its first packet. In both runs the fourth question after the
        // packets, at roughly 8.2 s or 11.2 s, is the first one asked at least 7 s after that
        // packet.
        for (std::size_t i = 1; i < box.probes.size(); ++i) {
            const QDateTime before = i == 1 ? box.packets[2] : box.probes[i - 1].at;
            EXPECT_GE(before.msecsTo(box.probes[i].at), 2000) << i;
            EXPECT_LE(before.msecsTo(box.probes[i].at), 2200) << i; // a silence, then the next question: two timers
            // Every question after the packets allows 2 s, unlike the first one's 3 s.
            EXPECT_EQ(box.probes[i].limit, 2000ms);
        }
        ASSERT_EQ(box.wakeupsAt.size(), 1u);
        // The wake-up request is sent only after the question that found the box up.
        EXPECT_GE(box.probes.back().at.msecsTo(box.wakeupsAt[0]), 0);
        ASSERT_FALSE(run.progress.isEmpty());
        // Both runs wait longer than 7 s, so the 7 s line must appear somewhere between the first
        // and the last.
        EXPECT_EQ(run.progress.first(), QStringLiteral("Waking Bedroom from deep standby\u2026 0 s (Esc cancels)"));
        EXPECT_TRUE(run.progress.contains(QStringLiteral("Waking Bedroom from deep standby\u2026 7 s (Esc cancels)")));
        EXPECT_EQ(run.progress.last(), QString()) << "the line goes once the box answers";
    }
}

TEST(DeepStandbyWakeTest, GivesUpAfterNinetySeconds)
{
    test::VirtualClock clock;
    // bootMs of -1: the box never wakes, so every question goes unanswered.
    FakeBox box(clock, false, -1, false);
    DeepStandbyWake wake(clock, QStringLiteral("Bedroom"), true, box.steps());
    const WakeRun run = runToTheEnd(clock, wake);
    EXPECT_EQ(run.finished, QStringLiteral("Bedroom did not wake from deep standby within 90 s"));
    EXPECT_TRUE(box.wakeupsAt.empty());
    // Measured from the last packet: the sequence gives up at least 90 s and less than 93 s after
    // it.
    const qint64 waited = box.packets.back().msecsTo(clock.now());
    EXPECT_GE(waited, 90'000);
    EXPECT_LT(waited, 93'000);
    EXPECT_GE(box.probes.size(), 40u); // 1 + one every 2 s, each up to 100 ms late on this clock
    EXPECT_LE(box.probes.size(), 47u);
}

TEST(DeepStandbyWakeTest, WithoutAMacAddressItSaysWhatIsNeededAndSendsNothing)
{
    test::VirtualClock clock;
    // The false third argument is the case without a MAC address. After the first silence it ends
    // with the message that names what is needed, before any packet is sent.
    FakeBox box(clock, false, 1000, true);
    DeepStandbyWake wake(clock, QStringLiteral("Bedroom"), false, box.steps());
    const WakeRun run = runToTheEnd(clock, wake);
    EXPECT_EQ(run.finished, QStringLiteral("The receiver does not answer; a MAC address is needed to wake it from deep "
                                           "standby (Ctrl+P)"));
    EXPECT_TRUE(box.packets.empty());
    EXPECT_TRUE(box.wakeupsAt.empty());
}

TEST(DeepStandbyWakeTest, APacketThatCannotBeSentEndsIt)
{
    test::VirtualClock clock;
    FakeBox box(clock, false, 1000, true);
    box.failPackets = true;
    DeepStandbyWake wake(clock, QStringLiteral("Bedroom"), true, box.steps());
    const WakeRun run = runToTheEnd(clock, wake);
    EXPECT_EQ(run.finished, QStringLiteral("Cannot send the wake-up packet to 10.0.0.255:9: Network is unreachable"));
    // The failure on the first packet ends the run, so no question follows the first one.
    EXPECT_EQ(box.probes.size(), 1u);
}

TEST(DeepStandbyWakeTest, CancelDuringTheWaitStopsEveryStep)
{
    test::VirtualClock clock;
    FakeBox box(clock, false, 30'000, true);
    DeepStandbyWake wake(clock, QStringLiteral("Bedroom"), true, box.steps());
    // Cancels from inside the run loop once 10 s of virtual time have passed since the first
    // packet. The isRunning check stops it from cancelling a second time.
    const WakeRun run = runToTheEnd(clock, wake, [&] {
        if (!box.packets.empty() && box.packets.front().msecsTo(clock.now()) >= 10'000 && wake.isRunning())
            wake.cancel();
    });
    EXPECT_EQ(run.finished, QStringLiteral("Waking Bedroom was cancelled"));
    EXPECT_FALSE(wake.isRunning());
    EXPECT_TRUE(box.wakeupsAt.empty());
    // The box needs 30 s, so it is still down at 10 s. Questions come about 2 s apart, which
    // allows the first question and at most six more.
    EXPECT_LE(box.probes.size(), 7u) << "no question after the cancel";
    // A cancel clears the progress line, just as a wake-up that succeeds does.
    EXPECT_EQ(run.progress.last(), QString());
}
