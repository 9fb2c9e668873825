// SPDX-License-Identifier: GPL-2.0-or-later
// The stream monitor's cost: processor time while it runs against the simulated receiver on the
// real clock (it waits on timers of the event loop), and the program map parse per reply.
// Usage: monitor_bench [seconds to monitor, default 60] [parse iterations, default 200000]

#include "platform/Alerts.h"
#include "platform/Clock.h"
#include "platform/Failure.h"
#include "platform/HttpClient.h"
#include "platform/ProcessStarter.h"
#include "platform/Registry.h"
#include "receiver/Epg.h"
#include "receiver/Receiver.h"
#include "receiver/ReceiverSession.h"
#include "sim/Simulator.h"
#include "stream/PlayerLauncher.h"
#include "stream/ProgramMap.h"
#include "stream/ProgramMapReply.h"
#include "stream/StreamMonitor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

using namespace brisklet;

namespace {

// Each parse result is added into this volatile, so the compiler must keep every call to
// ParseProgramMap.
volatile qsizetype g_keepResult = 0; // so the parses are not optimised away

// Adds user and system time, whole seconds plus microseconds / 1e6. For example, user 1 s 500000
// us and system 0 s 250000 us gives 1.75 s. who is RUSAGE_THREAD or RUSAGE_SELF.
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Counts the starts instead of running a player.
class CountingProcessStarter final : public ProcessStarter {
public:
    // All three overrides count, so starts includes stopWatched calls as well as launches.
    void start(const QString&) override { ++starts; }
    void startWatched(const QString&, EarlyEndReport, int) override { ++starts; }
    void stopWatched() override { ++starts; }
    int starts = 0;
};

class SilentAlerts final : public Alerts {
public:
    void show(const QString&) override {}
};

// The window without widgets: the real clock, the event processing of the application.
class BenchHost final : public StreamMonitorHost {
public:
    // running_ starts here, so the run time is counted from the host's creation, slightly before
    // monitor->start().
    BenchHost(Receiver& receiver, StreamRuns& runs, qint64 runForMs)
        : receiver_(receiver), runs_(runs), runForMs_(runForMs)
    {
        running_.start();
    }

    // Counts each wait and schedules then on the real clock after seconds rounded to milliseconds,
    // e.g. 0.25 s becomes 250 ms. Once runForMs_ has passed, endAll() is called before then()
    // runs, so the continuation already sees the runs ended. This is the only place in the bench
    // that ends them.
    void after(double seconds, std::function<void()> then) override
    {
        ++waits;
        clock_.callAfter(std::chrono::milliseconds(qRound64(seconds * 1000)), nullptr, [this, then = std::move(then)] {
            if (running_.elapsed() >= runForMs_)
                runs_.endAll();
            then();
        });
    }
    std::unique_ptr<HttpRequest> startEPG(std::function<void(std::exception_ptr)> done) override
    {
        // The Epg is created on the first call and reused for every later call.
        if (!guide_)
            guide_ = std::make_unique<Epg>(receiver_, alerts_, [](const QString&) {});
        return guide_->start(std::move(done));
    }
    std::unique_ptr<Epg> guide_;
    QString receiverAddress() const override { return QStringLiteral("127.0.0.1"); }
    bool transcodeTicked() const override { return false; }
    TranscodeOptions transcodeOptions() const override { return {}; }
    // Slot 0 gets the value 0 and the other three get -1.
    std::array<int, 4> audioLanguageSlots() override { return {0, -1, -1, -1}; }
    // Every status line is kept in memory for the run; nothing reads it back here.
    void showStatus(const QString& line) override { statusLines.append(line); }
    QStringList statusLines;

    int waits = 0;

private:
    SystemClock clock_;
    SilentAlerts alerts_;
    Receiver& receiver_;
    StreamRuns& runs_;
    qint64 runForMs_;
    QElapsedTimer running_;
};

void benchMonitor(int seconds)
{
    sim::Simulator simulator; // on loopback; its server threads are not the monitor's cost
    CurlHttpClient inet1;
    CurlHttpClient inet2;
    // The lambda captures simulator by reference and reads its port each time settings are asked
    // for.
    ReceiverSession session(
        [&] {
            return ConnectionSettings{QStringLiteral("127.0.0.1"), QString::number(simulator.httpPort()), false,
                                      QStringLiteral("root"), QStringLiteral("tarnwick")};
        },
        inet1, inet2);
    Receiver& receiver = session.receiver();
    QTemporaryDir registryRoot;
    FileRegistry registry(registryRoot.path());
    // The stored player command is only formatted; CountingProcessStarter counts it instead of
    // running it.
    registry.write(PlayerLauncher::playerCommandValue(), QStringLiteral("\"/usr/bin/vlc\" --started-from-file \"%1\""));
    CountingProcessStarter processes;
    PlayerLauncher launcher(processes, registry);
    StreamRuns runs;
    // seconds is widened before multiplying, so a large argument does not overflow int in the
    // millisecond count.
    BenchHost host(receiver, runs, static_cast<qint64>(seconds) * 1000);

    QElapsedTimer wall;
    // Both processor times are read before the monitor starts, and the differences below cover the
    // monitored stretch only.
    const double threadBefore = cpuSeconds(RUSAGE_THREAD);
    const double processBefore = cpuSeconds(RUSAGE_SELF);
    wall.start();
    const auto monitor = StreamMonitor::create(host, runs, session, launcher, nullptr, [](const Failure& failure) {
        std::fprintf(stderr, "%s\n", qPrintable(failure.message()));
    });
    monitor->start();
    // The 1000 ms cap makes the loop re-check isRunning() at least once a second even when no
    // event arrives.
    while (monitor->isRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1000);
    const double wallSeconds = static_cast<double>(wall.elapsed()) / 1000.0;
    const double threadCpu = cpuSeconds(RUSAGE_THREAD) - threadBefore;
    const double processCpu = cpuSeconds(RUSAGE_SELF) - processBefore;

    std::printf("Stream monitor on the real clock: %.1f s wall, %d waits, %d process starts, %zu receiver requests\n",
                wallSeconds, host.waits, processes.starts, simulator.requestLog().size());
    // Processor seconds divided by wall seconds, as a percentage of one core; for example, 0.6 s
    // over 60 s of wall time is 1 %.
    std::printf("  monitor thread:  %.3f s processor time = %.3f %% of one core\n", threadCpu,
                100.0 * threadCpu / wallSeconds);
    std::printf("  whole process:   %.3f s processor time = %.3f %% of one core (simulator threads included)\n",
                processCpu, 100.0 * processCpu / wallSeconds);
}

void benchParse(int iterations)
{
    // One video stream and two MPEG-2 audio streams.
    pmtreply::Program program{0x6dca, 0x0064, 0x00ff,
                              {{pmtreply::kVideoMpeg2, 0x00ff, {}},
                               {pmtreply::kAudioMpeg2, 0x0100, "deu"},
                               {pmtreply::kAudioMpeg2, 0x0101, "eng"}}};
    const QString typical = QString::fromStdString(pmtreply::formatProgramMapReply(program));
    // Each insert goes at index 1, just after the video stream, so 40 MPEG-1 streams (PIDs 0x200
    // to 0x227) end up ahead of the two MPEG-2 audio streams.
    for (int i = 0; i < 40; ++i) // a crowded map: many MPEG-1 streams before the chosen ones are found
        program.streams.insert(program.streams.begin() + 1, {pmtreply::kAudioMpeg1, static_cast<std::uint16_t>(0x200 + i), "fra"});
    const QString crowded = QString::fromStdString(pmtreply::formatProgramMapReply(program));

    for (const auto& [name, reply] : {std::pair{"typical", typical}, std::pair{"crowded", crowded}}) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < iterations; ++i)
            g_keepResult = g_keepResult + ParseProgramMap(reply).AudioLanguage2.size();
        // The duration is in microseconds, so dividing by iterations gives microseconds per reply;
        // 400,000 us over 200,000 replies prints 2.00.
        const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
        std::printf("ParseProgramMap, %s reply (%lld characters): %.2f us per reply over %d replies\n", name,
                    static_cast<long long>(reply.size()), took.count() / iterations, iterations);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // atoi turns text that is not a number into 0.
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const int iterations = argc > 2 ? std::atoi(argv[2]) : 200000;
    // The parse runs first, so its time is spent before the monitor's processor-time readings are
    // taken.
    benchParse(iterations);
    benchMonitor(seconds);
    return 0;
}
