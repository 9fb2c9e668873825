// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Failure.h"
#include "platform/HttpClient.h"
#include "platform/Registry.h"
#include "receiver/Epg.h"
#include "receiver/Receiver.h"
#include "receiver/ReceiverSession.h"
#include "sim/Simulator.h"
#include "stream/CredentialPlaylist.h"
#include "stream/PlayerLauncher.h"
#include "stream/ProgramMapReply.h"
#include "stream/StreamMonitor.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RecordingAlerts.h"
#include "tests/support/RecordingProcessStarter.h"
#include "tests/support/BlockingReceiver.h"
#include "tests/support/VirtualClock.h"

#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <optional>
#include <vector>

using namespace brisklet;

namespace {

// Channels of the simulated receiver's line-up, by reference.
const std::string kAlpenblickHd = "1:0:1:6dca:44d:1:c00000:0:0:0:";  // PMT 0064, video/PCR 00ff, audio 0100 deu, 0101 eng
const std::string kNordseeEins = "1:0:1:6d66:437:1:c00000:0:0:0:";   // PMT 0065, video/PCR 0200, audio 0201
const std::string kNordseeRegional = "1:0:1:6d67:437:1:c00000:0:0:0:"; // same PMT, video, PCR; audio 0202
const std::string kKanalSieben = "1:0:1:2b66:3f9:1:c00000:0:0:0:";   // PMT 0066, video/PCR 0300, audio 0301 deu, 0302 fra

const QString kRegisteredPlayer = QStringLiteral("\"/usr/bin/vlc\" --started-from-file \"%1\"");
const QString kStop = test::RecordingProcessStarter::stopLine();

QString player(const QString& arguments)
{
    return QStringLiteral("\"/usr/bin/vlc\" --started-from-file --no-qt-recentplay ") + arguments;
}

const QString kAlpenblickStart = player(QStringLiteral("http://127.0.0.1:31339/0,0064,00ff,0100,0101,00ff --audio-track 0"));
const QString kKanalSiebenStart = player(QStringLiteral("http://127.0.0.1:31339/0,0066,0300,0301,0302,0300 --audio-track 0"));
const QString kNordseeStart = player(QStringLiteral("http://127.0.0.1:31339/0,0065,0200,0201,0200 --audio-track 0"));

// What happened, in order, each entry stamped with the virtual seconds since the monitor began.
class Timeline {
public:
    explicit Timeline(const Clock& clock) : clock_(clock), start_(clock.now()) {}
    void add(const QString& what)
    {
        entries.append(QString::number(start_.msecsTo(clock_.now()) / 1000.0, 'f', 1) + QLatin1Char(' ') + what);
    }
    QStringList entries;

private:
    const Clock& clock_;
    QDateTime start_;
};

// Real requests to the simulator, each noted on the timeline by its path.
class TimelineHttpClient final : public HttpClient {
public:
    explicit TimelineHttpClient(Timeline& timeline) : timeline_(timeline) {}
    QByteArray get(const QString& url, const std::optional<HttpCredentials>& credentials) override
    {
        return send(HttpMethod::Get, url, credentials).body;
    }
    HttpReply send(HttpMethod method, const QString& url, const std::optional<HttpCredentials>& credentials) override
    {
        urls.append(url);
        // The one question of which interface the receiver speaks is left off the timeline.
        if (QUrl(url).path() != kDeviceInfoPath)
            timeline_.add((method == HttpMethod::Post ? QStringLiteral("POST ") : QStringLiteral("GET ")) + QUrl(url).path());
        return real_.send(method, url, credentials);
    }
    QStringList urls;

private:
    Timeline& timeline_;
    CurlHttpClient real_{std::chrono::milliseconds(1000)};
};

// Process starts noted on the timeline, then recorded (and refused when told) by the recorder.
class TimelineProcessStarter final : public ProcessStarter {
public:
    TimelineProcessStarter(Timeline& timeline, test::RecordingProcessStarter& recorder)
        : timeline_(timeline), recorder_(recorder) {}
    void start(const QString& commandLine) override
    {
        timeline_.add(QStringLiteral("start ") + commandLine);
        recorder_.start(commandLine);
    }
    void startWatched(const QString& commandLine, EarlyEndReport onEarlyEnd, int handedFile) override
    {
        timeline_.add(QStringLiteral("start ") + commandLine);
        recorder_.startWatched(commandLine, std::move(onEarlyEnd), handedFile);
    }
    void stopWatched() override
    {
        timeline_.add(QStringLiteral("start ") + test::RecordingProcessStarter::stopLine());
        recorder_.stopWatched();
    }

private:
    Timeline& timeline_;
    test::RecordingProcessStarter& recorder_;
};

// The window as the monitor sees it. Its waits run on the virtual clock; a test acts inside
// them through `duringWait` (entry i runs once, early in the i-th wait of any monitor), and
// the wait after the last entry ends every running monitor, as a newer one would.
class ScriptedHost final : public StreamMonitorHost {
public:
    ScriptedHost(test::VirtualClock& clock, StreamRuns& runs, Receiver& receiver, ConnectionSettings& settings)
        : clock_(clock), runs_(runs), receiver_(receiver), settings_(settings) {}

    void after(double seconds, std::function<void()> then) override
    {
        const std::size_t wait = waits_++;
        // A monitor that ignores being superseded would go on for ever: end it with a failed test.
        if (wait > duringWait.size() + 2)
            throw std::logic_error("the monitor went on after a newer one had taken over");
        // The wait's deadline counts from now; the script acts after its first step of 100 ms.
        clock_.callAfter(std::chrono::milliseconds(qRound64(seconds * 1000)), nullptr, std::move(then));
        clock_.sleep(std::chrono::milliseconds(100));
        if (wait >= duringWait.size())
            runs_.endAll();
        else if (duringWait[wait])
            duringWait[wait]();
    }
    // Lets the virtual time pass from wait to wait until no monitor waits any more; the
    // receiver's answers between two waits come before any time passes.
    void runWaits()
    {
        do {
            while (busy && busy())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        } while (clock_.runNextTimer());
    }
    std::function<bool()> busy; // whether the monitor waits for the receiver
    std::unique_ptr<HttpRequest> startEPG(std::function<void(std::exception_ptr)> done) override
    {
        if (!guide_)
            guide_ = std::make_unique<Epg>(receiver_, alerts, [this](const QString& text) { guideText = text; });
        return guide_->start(std::move(done));
    }
    std::unique_ptr<Epg> guide_;
    QString receiverAddress() const override { return settings_.address; }
    bool transcodeTicked() const override { return transcode.has_value(); }
    TranscodeOptions transcodeOptions() const override { return transcode.value_or(TranscodeOptions{}); }
    std::array<int, 4> audioLanguageSlots() override
    {
        ++slotReads;
        return slots;
    }
    void showStatus(const QString& line) override { statusLines.append(line); }
    QStringList statusLines;

    std::vector<std::function<void()>> duringWait;
    std::optional<TranscodeOptions> transcode; // set: "Transcode" ticked with these choices
    std::array<int, 4> slots{-1, -1, -1, -1};
    mutable int slotReads = 0;
    test::RecordingAlerts alerts;
    QString guideText;

private:
    test::VirtualClock& clock_;
    StreamRuns& runs_;
    Receiver& receiver_;
    ConnectionSettings& settings_;
    std::size_t waits_ = 0;
};

// The monitor against the simulated receiver, with the player registered in a temporary registry.
struct MonitorRig {
    explicit MonitorRig(sim::SimulatorOptions options = {}) : simulator(std::move(options))
    {
        registry.write(PlayerLauncher::playerCommandValue(), kRegisteredPlayer);
        host.busy = [this] { return session.isBusy(); };
    }

    // Runs a monitor to its end; the script's entries run inside its waits (see ScriptedHost).
    // A failure that ended it is thrown from here, as the window would report it.
    void runMonitor(std::vector<std::function<void()>> script)
    {
        host.duringWait = std::move(script);
        std::optional<Failure> failure;
        startMonitor([&](const Failure& f) { failure = f; });
        host.runWaits();
        if (failure)
            throw *failure;
    }
    // Starts a monitor, as a "Stream" click does; it goes on in the host's waits.
    void startMonitor(StreamMonitor::FailureReport onFailure)
    {
        monitor = StreamMonitor::create(host, runs, session, launcher, playlist ? &*playlist : nullptr, std::move(onFailure));
        monitor->start();
    }

    void zapTo(const std::string& reference) { ASSERT_TRUE(simulator.state().zapTo(reference)); }

    sim::Simulator simulator;
    ConnectionSettings settings{QStringLiteral("127.0.0.1"), QString::number(simulator.httpPort()), false,
                                QStringLiteral("root"), QStringLiteral("tarnwick")};
    test::VirtualClock clock;
    Timeline timeline{clock};
    TimelineHttpClient inet1{timeline};
    TimelineHttpClient inet2{timeline};
    ReceiverSession session{[this] { return settings; }, inet1, inet2};
    Receiver& receiver = session.receiver();
    test::RecordingProcessStarter processes;
    TimelineProcessStarter processStarter{timeline, processes};
    QTemporaryDir registryRoot;
    FileRegistry registry{registryRoot.path()};
    PlayerLauncher launcher{processStarter, registry};
    StreamRuns runs;
    ScriptedHost host{clock, runs, receiver, settings};
    QTemporaryDir playlistFolder;
    std::optional<CredentialPlaylist> playlist; // set: Enigma2 stream credentials can reach the player
    std::shared_ptr<StreamMonitor> monitor;      // the one started last
};

class StreamMonitorTest : public ::testing::Test, public MonitorRig {};

const std::function<void()> kNothing;

} // namespace

TEST_F(StreamMonitorTest, FirstStartStopsWaitsRefreshesTheGuideStartsThenLeavesAnUnchangedStreamAlone)
{
    runMonitor({kNothing, kNothing, kNothing});

    EXPECT_EQ(timeline.entries, (QStringList{
                                    "0.0 GET /cgi-bin/getPMT",
                                    "0.0 start " + kStop,
                                    "1.1 GET /cgi-bin/getcurrentepg",
                                    "1.1 start " + kAlpenblickStart,
                                    "11.2 GET /cgi-bin/getPMT",
                                    "21.3 GET /cgi-bin/getPMT",
                                }));
    EXPECT_EQ(processes.started, (QStringList{kStop, kAlpenblickStart}));
    EXPECT_EQ(host.guideText, QStringLiteral("Alpenblick HD\n\n20:15 Tagesschau\n20:30 Bergwetter"));
}

TEST_F(StreamMonitorTest, ZapToOtherPidsRestartsThePlayerOnThemInTheNextCycle)
{
    runMonitor({kNothing, [this] { zapTo(kKanalSieben); }, kNothing});

    EXPECT_EQ(timeline.entries.mid(4), (QStringList{
                                           "11.2 GET /cgi-bin/getPMT",
                                           "11.2 start " + kStop,
                                           "12.3 GET /cgi-bin/getcurrentepg",
                                           "12.3 start " + kKanalSiebenStart,
                                       }));
    EXPECT_EQ(processes.started, (QStringList{kStop, kAlpenblickStart, kStop, kKanalSiebenStart}));
    EXPECT_TRUE(host.guideText.startsWith(QStringLiteral("Kanal Sieben")));
}

TEST_F(StreamMonitorTest, ChannelDifferingOnlyInAudioKeepsThePlayer)
{
    zapTo(kNordseeEins);

    runMonitor({kNothing, [this] { zapTo(kNordseeRegional); }, kNothing});

    EXPECT_EQ(processes.started, (QStringList{kStop, kNordseeStart}));
    EXPECT_EQ(timeline.entries.mid(4), (QStringList{"11.2 GET /cgi-bin/getPMT", "21.3 GET /cgi-bin/getPMT"}));
}

// Program maps that differ from the first one in a single place: any of the three identifiers
// alone restarts the player, the audio streams and their languages never do.
TEST(StreamMonitorChangeTest, OnlyPmtVideoAndPcrPidsMarkANewStream)
{
    const pmtreply::Program first{0x6dca, 0x0064, 0x00ff,
                                  {{pmtreply::kVideoMpeg2, 0x00fe, {}},
                                   {pmtreply::kAudioMpeg2, 0x0100, "deu"},
                                   {pmtreply::kAudioMpeg2, 0x0101, "eng"}}};
    struct Case {
        const char* name;
        std::function<void(pmtreply::Program&)> change;
        bool restarts;
    };
    const Case cases[] = {
        {"pmt_pid", [](pmtreply::Program& p) { p.pmtPid = 0x0065; }, true},
        {"video_pid", [](pmtreply::Program& p) { p.streams[0].pid = 0x01fe; }, true},
        {"pcr_pid", [](pmtreply::Program& p) { p.pcrPid = 0x01ff; }, true},
        {"audio_pids", [](pmtreply::Program& p) { p.streams[1].pid = 0x0200; p.streams[2].pid = 0x0201; }, false},
        {"second_audio_gone", [](pmtreply::Program& p) { p.streams.pop_back(); }, false},
        {"languages", [](pmtreply::Program& p) { std::swap(p.streams[1].language, p.streams[2].language); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonitorRig fixture;
        pmtreply::Program second = first;
        c.change(second);
        fixture.simulator.state().setProgramMapReply(pmtreply::formatProgramMapReply(first));

        fixture.runMonitor({kNothing, [&] {
            fixture.simulator.state().setProgramMapReply(pmtreply::formatProgramMapReply(second));
        }, kNothing});

        EXPECT_EQ(fixture.processes.started.count(kStop), c.restarts ? 2 : 1) << fixture.processes.started.join(u'\n').toStdString();
    }
}

TEST_F(StreamMonitorTest, EmptyReplyBeforeAnyStartStartsNothingAndAsksAgainEveryTenSeconds)
{
    simulator.state().setStandby(true);

    runMonitor({kNothing, [this] { simulator.state().setStandby(false); }, kNothing});

    EXPECT_EQ(timeline.entries, (QStringList{
                                    "0.0 GET /cgi-bin/getPMT",
                                    "10.1 GET /cgi-bin/getPMT",
                                    "20.2 GET /cgi-bin/getPMT",
                                    "20.2 start " + kStop,
                                    "21.3 GET /cgi-bin/getcurrentepg",
                                    "21.3 start " + kAlpenblickStart,
                                }));
}

TEST_F(StreamMonitorTest, EmptyReplyAfterAStartRestartsOnEmptyPidsAfterTheStandbyWarning)
{
    runMonitor({kNothing, [this] { simulator.state().setStandby(true); }, kNothing});

    const QString emptyStart = player(QStringLiteral("http://127.0.0.1:31339/0,,,, --audio-track 0"));
    EXPECT_EQ(processes.started, (QStringList{kStop, kAlpenblickStart, kStop, emptyStart}));
    EXPECT_EQ(timeline.entries.mid(4), (QStringList{
                                           "11.2 GET /cgi-bin/getPMT",
                                           "11.2 start " + kStop,
                                           "12.3 GET /cgi-bin/getcurrentepg",
                                           "12.3 GET /channels/getcurrent",
                                           "12.3 start " + emptyStart,
                                       }));
    EXPECT_EQ(host.alerts.shown, QStringList{kStandbyWarning});
}

TEST_F(StreamMonitorTest, TranscodeTickedOrUntickedShowsAtTheNextStartOnly)
{
    TranscodeOptions options;
    options.outputMethod = QStringLiteral("http");
    options.encapsulation = QStringLiteral("asf");
    options.videoCodec = QStringLiteral("DIV3");
    options.videoBitrate = QStringLiteral("128");
    options.scale = QStringLiteral("0.5");
    options.audioCodec = QStringLiteral("mp3");
    options.audioBitrate = QStringLiteral("64");
    options.channels = QStringLiteral("2");
    const QString chain = BuildTranscodeChain(options);

    runMonitor({
        kNothing,
        [&] { host.transcode = options; },                   // ticked while the player runs: nothing yet
        [this] { zapTo(kKanalSieben); },                     // the next start carries the chain
        kNothing,
        [this] {
            host.transcode.reset();                          // unticked: again only at the next start
            zapTo(kAlpenblickHd);
        },
        kNothing,
    });

    EXPECT_EQ(processes.started,
              (QStringList{kStop, kAlpenblickStart, kStop, kKanalSiebenStart + ' ' + chain, kStop, kAlpenblickStart}));
}

TEST_F(StreamMonitorTest, LanguageSlotsAreReadAtEachStartWithTwoAudioStreamsOnly)
{
    host.slots = {0, -1, -1, -1}; // English first: Alpenblick HD's second stream

    runMonitor({
        kNothing,
        [this] {
            host.slots = {8, 1, -1, -1}; // German is coded "deu" by the receiver, so French decides
            zapTo(kKanalSieben);
        },
        kNothing,
        [this] { zapTo(kNordseeEins); }, // one audio stream: the dialog is not asked
        kNothing,
    });

    EXPECT_EQ(processes.started,
              (QStringList{kStop, player("http://127.0.0.1:31339/0,0064,00ff,0100,0101,00ff --audio-track 1"), kStop,
                           player("http://127.0.0.1:31339/0,0066,0300,0301,0302,0300 --audio-track 1"), kStop,
                           kNordseeStart}));
    EXPECT_EQ(host.slotReads, 2);
}

TEST_F(StreamMonitorTest, ReceiverAddressChangedWhileWaitingIsUsedByTheNextRequestAndStart)
{
    runMonitor({kNothing, [this] {
                    settings.address = QStringLiteral("localhost");
                    zapTo(kKanalSieben);
                },
                kNothing});

    EXPECT_TRUE(inet1.urls.last().startsWith(QStringLiteral("http://localhost:")));
    EXPECT_EQ(processes.started.last(),
              player(QStringLiteral("http://localhost:31339/0,0066,0300,0301,0302,0300 --audio-track 0")));
}

// A loopback port nothing listens on: connecting to it is refused at once.
QString closedPort()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(listener);
    return QString::number(ntohs(address.sin_port));
}

// A receiver that does not answer (deep standby, switched off) stops nothing: it is said once,
// asked again at each cycle, and once it answers the player starts afresh on its stream.
TEST_F(StreamMonitorTest, SilentReceiverIsSaidOnceAndFollowedAgainWhenItAnswers)
{
    const QString port = settings.port;
    std::optional<Failure> failure;
    host.duringWait = {kNothing, [&] { settings.port = closedPort(); }, kNothing, [&] { settings.port = port; }, kNothing};
    startMonitor([&](const Failure& f) { failure = f; });
    host.runWaits();

    EXPECT_FALSE(failure) << failure->message().toStdString();
    EXPECT_EQ(host.statusLines, QStringList{QStringLiteral("127.0.0.1 does not answer")});
    EXPECT_EQ(processes.started, (QStringList{kStop, kAlpenblickStart, kStop, kAlpenblickStart}));
}

// The program's own zap: the monitor looks at once and every half second until the box reports
// the new stream, restarts the player as its cycle does, and goes back to the ten-second cycle.
// A box that never reports another stream is looked at for five seconds.
TEST_F(StreamMonitorTest, OwnZapIsFollowedAtOnceUntilTheBoxReportsIt)
{
    // In the ten-second wait after the first start the program zaps; the box reports the new
    // channel only after two more looks.
    runMonitor({kNothing, [this] { monitor->followZap(); }, kNothing, [this] { zapTo(kKanalSieben); }, kNothing,
                kNothing});

    EXPECT_EQ(timeline.entries.mid(4), (QStringList{
                                           "1.2 GET /cgi-bin/getPMT",
                                           "1.8 GET /cgi-bin/getPMT",
                                           "2.4 GET /cgi-bin/getPMT",
                                           "2.4 start " + kStop,
                                           "3.5 GET /cgi-bin/getcurrentepg",
                                           "3.5 start " + kKanalSiebenStart,
                                           "13.6 GET /cgi-bin/getPMT",
                                       }));
}

TEST_F(StreamMonitorTest, OwnZapTheBoxNeverReportsIsLookedForFiveSecondsThenTheCycleGoesOn)
{
    std::vector<std::function<void()>> script{kNothing, [this] { monitor->followZap(); }};
    script.resize(13); // the half-second waits and the cycle's wait after them
    runMonitor(script);

    const QStringList looks = timeline.entries.mid(4);
    EXPECT_EQ(looks.size(), 12) << looks.join(u'\n').toStdString(); // at once, ten more, then the cycle's
    EXPECT_EQ(looks.first(), QStringLiteral("1.2 GET /cgi-bin/getPMT"));
    EXPECT_EQ(looks[10], QStringLiteral("7.2 GET /cgi-bin/getPMT"));
    EXPECT_EQ(looks[11], QStringLiteral("17.3 GET /cgi-bin/getPMT"));
    EXPECT_EQ(processes.started, (QStringList{kStop, kAlpenblickStart}));
}

// A second "Stream" click runs a new monitor inside the first one's wait; the first never goes on,
// whether the new one ends quietly or through a failure, and whichever wait it was in.
TEST(StreamMonitorEndTest, NewerMonitorSupersedesTheOneWhoseWaitItRanIn)
{
    struct Case {
        const char* name;
        std::size_t clickInWait; // 0: the one-second wait of the first start; 1: the ten-second wait after it
        bool newerFails;
        QStringList started;
        qsizetype guideRequests;
    };
    const Case cases[] = {
        {"click_in_ten_second_wait", 1, false, {kStop, kAlpenblickStart, kStop, kAlpenblickStart}, 2},
        {"click_in_ten_second_wait_newer_fails", 1, true, {kStop, kAlpenblickStart, kStop}, 2},
        {"click_in_one_second_wait_abandons_the_restart", 0, false, {kStop, kStop, kAlpenblickStart}, 1},
        {"click_in_one_second_wait_newer_fails", 0, true, {kStop, kStop}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonitorRig fixture;
        std::optional<QString> newerFailure;
        std::vector<std::function<void()>> script(c.clickInWait + 2);
        script[c.clickInWait] = [&] {
            if (c.newerFails)
                QFile::remove(fixture.registry.filePath(PlayerLauncher::playerCommandValue()));
            // What the window's click handler does; a failure is reported.
            fixture.startMonitor([&](const Failure& failure) { newerFailure = failure.message(); });
        };
        fixture.runMonitor(script);

        EXPECT_EQ(fixture.processes.started, c.started);
        EXPECT_EQ(newerFailure.has_value(), c.newerFails);
        // Two cycles' fetches, the first monitor's and the newer one's: the first never fetched again.
        EXPECT_EQ(fixture.timeline.entries.filter(QStringLiteral("getPMT")).size(), 2);
        EXPECT_EQ(fixture.timeline.entries.filter(QStringLiteral("getcurrentepg")).size(), c.guideRequests);
    }
}

TEST(StreamMonitorEndTest, FailureEndsTheMonitorAtItsStep)
{
    struct Case {
        const char* name;
        std::function<void(MonitorRig&)> breakIt; // runs in the ten-second wait after a first start
        QString failureMentions;
        QStringList startedAfterTheFirst;
        QStringList lastRequests; // since the first start
    };
    const Case cases[] = {
        // A box that answers too late, unlike one that does not answer at all, is a failure.
        {"program_map_request", [](MonitorRig& f) { f.simulator.stallPath("/cgi-bin/getPMT"); },
         "/cgi-bin/getPMT", {}, {"GET /cgi-bin/getPMT"}},
        {"guide_request",
         [](MonitorRig& f) {
             f.zapTo(kKanalSieben);
             f.simulator.stallPath("/cgi-bin/getcurrentepg");
         },
         "/cgi-bin/getcurrentepg", {kStop}, {"GET /cgi-bin/getPMT", "GET /cgi-bin/getcurrentepg"}},
        {"players_not_stoppable",
         [](MonitorRig& f) {
             f.zapTo(kKanalSieben);
             f.processes.failWhen = [](const QString& line) { return line == kStop; };
         },
         "Cannot stop the players", {}, {"GET /cgi-bin/getPMT"}},
        {"registry_value_missing",
         [](MonitorRig& f) {
             f.zapTo(kKanalSieben);
             QFile::remove(f.registry.filePath(PlayerLauncher::playerCommandValue()));
         },
         "vlc.exe/shell/Play/command/@", {kStop}, {"GET /cgi-bin/getPMT", "GET /cgi-bin/getcurrentepg"}},
        {"player_not_startable",
         [](MonitorRig& f) {
             f.zapTo(kKanalSieben);
             f.processes.failWhen = [](const QString& line) { return line != kStop; };
         },
         "/usr/bin/vlc", {kStop}, {"GET /cgi-bin/getPMT", "GET /cgi-bin/getcurrentepg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonitorRig fixture;
        // The ten-second wait after the restart would end the monitor quietly: only a thrown failure passes.
        try {
            fixture.runMonitor({kNothing, [&] { c.breakIt(fixture); }, kNothing});
            ADD_FAILURE() << "the monitor ended without a failure";
        } catch (const Failure& failure) {
            EXPECT_TRUE(failure.message().contains(c.failureMentions)) << failure.what();
        }
        fixture.simulator.releaseStalls();

        EXPECT_EQ(fixture.processes.started, QStringList({kStop, kAlpenblickStart}) + c.startedAfterTheFirst);
        QStringList requests;
        for (const QString& entry : fixture.timeline.entries.mid(4))
            if (entry.contains(QStringLiteral(" GET ")))
                requests.append(entry.section(QLatin1Char(' '), 1, -1));
        EXPECT_EQ(requests, c.lastRequests);
    }
}

namespace {

// An Enigma2 box of the given kind, its mixed bouquet listed, playing the service named.
struct Enigma2MonitorRig : MonitorRig {
    explicit Enigma2MonitorRig(sim::Enigma2Flavour flavour = sim::Enigma2Flavour::OpenWebif,
                               std::optional<sim::BasicAuth> auth = std::nullopt)
        : MonitorRig(sim::SimulatorOptions{.streamPort = 0, .auth = auth, .dialect = sim::Dialect::Enigma2, .flavour = flavour})
    {
        settings.authTicked = auth.has_value();
        test::BlockingReceiver blocking(receiver);
        for (const Bouquet& bouquet : blocking.Bouquets().items) {
            if (bouquet.name.startsWith(QStringLiteral("Überall")))
                services = blocking.Channels(bouquet.reference).items;
        }
    }
    QString referenceOf(const QString& name) const
    {
        for (const Service& service : services) {
            if (service.name == name)
                return service.reference;
        }
        ADD_FAILURE() << "no service " << name.toStdString();
        return {};
    }
    void play(const QString& name) { test::BlockingReceiver(receiver).Zap(referenceOf(name)); }
    QString stream(const QString& name, int track) const
    {
        return player(QStringLiteral("http://127.0.0.1:8001/") + QString::fromLatin1(QUrl::toPercentEncoding(referenceOf(name), ":/"))
                      + QStringLiteral(" --audio-track ") + QString::number(track));
    }
    QList<Service> services;
};

} // namespace

// The Enigma2 choice ranks every track the box lists; a track without a language matches no slot.
TEST(Enigma2StreamMonitorTest, AudioTrackIsThePreferredLanguagesPositionAmongAllTracks)
{
    struct Case {
        const char* name;
        std::array<int, 4> slots;
        int track;
    };
    constexpr int kEnglish = 0, kFrench = 1, kGerman = 8;
    const Case cases[] = {
        {"english_first_is_the_third_track", {kEnglish, kGerman, -1, -1}, 2},
        {"german_first", {kGerman, kEnglish, -1, -1}, 0},
        {"french_missing_then_english", {kFrench, kEnglish, -1, -1}, 2},
        {"no_slot_matches", {kFrench, -1, -1, -1}, 0},
        {"no_slots", {-1, -1, -1, -1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Enigma2MonitorRig rig;
        rig.play(QStringLiteral("Filmpalast Österreich"));
        rig.host.slots = c.slots;
        rig.runMonitor({kNothing});
        EXPECT_EQ(rig.processes.started, (QStringList{kStop, rig.stream(QStringLiteral("Filmpalast Österreich"), c.track)}));
    }
}

// Standby or nothing to play: nothing is stopped or started, the status bar says why, and the
// player starts again once the box plays again. An IPTV service plays from its own address.
TEST(Enigma2StreamMonitorTest, StandbyStartsNothingAndIptvPlaysFromItsOwnAddress)
{
    for (const sim::Enigma2Flavour flavour : {sim::Enigma2Flavour::OpenWebif, sim::Enigma2Flavour::DreamOs}) {
        SCOPED_TRACE(static_cast<int>(flavour));
        Enigma2MonitorRig rig(flavour);
        rig.play(QStringLiteral("Sat Plus"));
        const QString iptv = rig.referenceOf(QStringLiteral("Stadtkino Live"));
        ASSERT_TRUE(iptv.startsWith(QStringLiteral("4097:")));
        const QString iptvUrl = iptv.section(u':', 10, 10).replace(QStringLiteral("%3a"), QStringLiteral(":"));

        // The script runs in the monitor's waits: one second after each stop, ten after each cycle.
        rig.runMonitor({kNothing, [&] { rig.simulator.state().setStandby(true); }, kNothing,
                        [&] { rig.simulator.state().setStandby(false); }, kNothing,
                        [&] { rig.play(QStringLiteral("Stadtkino Live")); }, kNothing, kNothing});

        EXPECT_EQ(rig.processes.started, (QStringList{kStop, rig.stream(QStringLiteral("Sat Plus"), 0), kStop,
                                                      rig.stream(QStringLiteral("Sat Plus"), 0), kStop,
                                                      player(iptvUrl + QStringLiteral(" --audio-track 0"))}));
        EXPECT_EQ(rig.host.statusLines, (QStringList{kReceiverInStandby, kReceiverInStandby}));
        for (const QString& started : rig.processes.started)
            EXPECT_FALSE(started.contains(QStringLiteral(":31339"))) << started.toStdString();
    }
}

// A refusal while streaming ends the monitor with it.
TEST(Enigma2StreamMonitorTest, RefusalWhileStreamingStopsTheMonitor)
{
    Enigma2MonitorRig rig(sim::Enigma2Flavour::OpenWebif, sim::BasicAuth{"root", "tarnwick"});
    rig.play(QStringLiteral("Sat Plus"));
    rig.playlist.emplace(rig.playlistFolder.path());
    try {
        rig.runMonitor({kNothing, [&] { rig.settings.password = QStringLiteral("wrong"); }, kNothing});
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message(), QStringLiteral("The receiver at 127.0.0.1 refused the user name or password (HTTP 401)"));
    }
}
