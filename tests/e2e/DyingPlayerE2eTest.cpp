// SPDX-License-Identifier: GPL-2.0-or-later
// A new player start is never handed to an old player that is still stopping. The player is
// started through the command the set-up step registers, on a display without an access key
// and beside a session bus, so that the player's one-instance mode, were it on, would hand the
// new start to the old player. The old player is frozen before the stop command reaches it and
// so ends seconds after the new player has started.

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
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace brisklet;
using namespace brisklet::e2e;

namespace {

const QString kKanalSieben = QStringLiteral("1:0:1:2b66:3f9:1:c00000:0:0:0:");
const QString kFirstStream = QStringLiteral("/0,0064,00ff,0100,0101,00ff");
const QString kSecondStream = QStringLiteral("/0,0066,0300,0301,0302,0300");
constexpr qint64 kPhaseLimitMs = 30'000;
constexpr qint64 kOldPlayerStopsAfterMs = 3'000; // after the new player's start
constexpr qint64 kNewPlayerLivesOnMs = 4'000;   // after the old player is gone

struct ScenarioDone {};

QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

// The command line of a process, its arguments joined by blanks.
QString commandLineOf(pid_t pid)
{
    return readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).replace(QChar(0), QChar(' ')).trimmed();
}

// The running player whose command line plays `streamPath`, if any.
std::optional<RunningPlayer> playerOf(const QString& streamPath)
{
    for (const RunningPlayer& player : runningPlayers())
        if (commandLineOf(player.pid).contains(streamPath))
            return player;
    return std::nullopt;
}

// The text the set-up step registers for `player`, from the set-up script itself.
QString registeredCommandFor(const QString& player)
{
    QProcess bash;
    bash.start(QStringLiteral("bash"), {QStringLiteral("-c"),
                                        QStringLiteral("source \"$1\"; player_command_text \"$2\""), QStringLiteral("_"),
                                        QStringLiteral(BRISKLET_TEST_SOURCE_DIR "/scripts/setup.sh"), player});
    if (!bash.waitForFinished(10'000) || bash.exitCode() != 0)
        throw std::runtime_error("the set-up script gave no player command");
    return QString::fromLocal8Bit(bash.readAllStandardOutput());
}

// A program of this test's, ended by its id when the test ends.
class Helper {
public:
    // Starts it and returns the first line it prints (what it tells its users).
    QString start(const QString& program, const QStringList& arguments)
    {
        process_.start(program, arguments);
        if (!process_.waitForStarted(10'000) || !process_.waitForReadyRead(10'000))
            throw std::runtime_error("cannot start " + program.toStdString());
        while (!process_.canReadLine() && process_.waitForReadyRead(5'000)) {
        }
        return QString::fromLocal8Bit(process_.readLine()).trimmed();
    }
    ~Helper()
    {
        process_.terminate();
        if (!process_.waitForFinished(5'000))
            process_.kill();
        process_.waitForFinished();
    }

private:
    QProcess process_;
};

// Starts players for real, watched as the program watches them, and notes each start.
class NotingStarter final : public ProcessStarter {
public:
    ~NotingStarter() override { stopRecordedPlayers(real_, playerRecordFolderIn(records_)); }
    void start(const QString& commandLine) override
    {
        started.append(commandLine);
        real_.start(commandLine);
    }
    void startWatched(const QString& commandLine, EarlyEndReport onEarlyEnd, int handedFile) override
    {
        started.append(commandLine);
        real_.startWatched(commandLine, std::move(onEarlyEnd), handedFile);
        playerStarts.append(QDateTime::currentMSecsSinceEpoch());
    }
    void stopWatched() override
    {
        started.append(QStringLiteral("(stop)"));
        real_.stopWatched();
    }
    QStringList started;
    QList<qint64> playerStarts;

private:
    QTemporaryDir records_;
    DetachedProcessStarter real_{std::chrono::seconds(3), DetachedProcessStarter::defaultProgramDirs(),
                                 playerRecordFolderIn(records_)};
};

class Host final : public StreamMonitorHost {
public:
    Host(Receiver& receiver, std::function<void()> step) : receiver_(receiver), step_(std::move(step)) {}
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
            guide_ = std::make_unique<Epg>(receiver_, alerts_, [](const QString&) {});
        return guide_->start(std::move(done));
    }
    std::unique_ptr<Epg> guide_;
    QString receiverAddress() const override { return QStringLiteral("127.0.0.1"); }
    bool transcodeTicked() const override { return false; }
    TranscodeOptions transcodeOptions() const override { return {}; }
    std::array<int, 4> audioLanguageSlots() override { return {-1, -1, -1, -1}; }
    void showStatus(const QString& line) override { statusLines.append(line); }
    QStringList statusLines;

private:
    SystemClock clock_;
    test::RecordingAlerts alerts_;
    Receiver& receiver_;
    std::function<void()> step_;
};

} // namespace

TEST(DyingPlayerE2eTest, NewStartIsNeverHandedToAPlayerThatIsStillStopping)
{
    if (!continueInOwnNamespaces())
        return;
    const bool root = geteuid() == 0;
    const QStringList asPlayerAccount = root ? QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=brisklet-player"),
                                                           QStringLiteral("--regid=brisklet-player"), QStringLiteral("--clear-groups")}
                                             : QStringList{};

    // A display without an access key, and a session bus the player's account can use.
    Helper display;
    const QString displayNumber =
        display.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                               QStringLiteral("tcp"), QStringLiteral("-noreset")});
    ASSERT_FALSE(displayNumber.isEmpty());
    qputenv("DISPLAY", (QStringLiteral(":") + displayNumber).toLocal8Bit());
    qunsetenv("XAUTHORITY");
    QTemporaryDir busFolder;
    QFile::setPermissions(busFolder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    Helper bus;
    QStringList busCommand = asPlayerAccount + QStringList{QStringLiteral("dbus-daemon"), QStringLiteral("--session"),
                                                           QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                                                           QStringLiteral("--address=unix:path=") + busFolder.filePath(QStringLiteral("bus"))};
    const QString busProgram = busCommand.takeFirst();
    const QString busAddress = bus.start(busProgram, busCommand);
    ASSERT_TRUE(busAddress.startsWith(QStringLiteral("unix:")));
    qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress.toLocal8Bit());

    // The command as ./run registers it (as root, the starter runs it as the player's account).
    QTemporaryDir registryFolder;
    FileRegistry registry(registryFolder.path());
    registry.write(PlayerLauncher::playerCommandValue(), registeredCommandFor(QStringLiteral("/usr/bin/vlc")));

    SimulatorProcess simulator;
    NotingStarter processes;
    QStringList reported;
    PlayerLauncher launcher(processes, registry, {}, [&](const Failure& failure) { reported.append(failure.message()); });
    CurlHttpClient inet1(std::chrono::seconds(5));
    CurlHttpClient inet2(std::chrono::seconds(5));
    ReceiverSession session(
        [&] {
            return ConnectionSettings{QStringLiteral("127.0.0.1"), QString::number(simulator.httpPort()), false,
                                      QStringLiteral("root"), QStringLiteral("tarnwick")};
        },
        inet1, inet2);
    Receiver& receiver = session.receiver();

    std::optional<RunningPlayer> oldPlayer;
    std::optional<RunningPlayer> newPlayer;
    qint64 oldPlayerGoneAt = 0;
    QElapsedTimer phase;
    phase.start();
    const auto served = [&](const QString& path) {
        return simulator.log().contains(QStringLiteral("STREAM GET %1 -> served").arg(path));
    };
    const auto describe = [&] {
        QString text = QStringLiteral("starts: ") + processes.started.join(QStringLiteral(" | "));
        text += QStringLiteral("\nreported: ") + reported.join(QStringLiteral(" | "));
        text += QStringLiteral("\nsimulator: ") + simulator.log().join(QStringLiteral(" | "));
        for (const RunningPlayer& p : runningPlayers())
            text += QStringLiteral("\nrunning: %1 %2").arg(p.pid).arg(commandLineOf(p.pid));
        return text;
    };
    const auto step = [&] {
        if (phase.elapsed() > kPhaseLimitMs)
            throw Failure(QStringLiteral("A step took over %1 s.\n").arg(kPhaseLimitMs / 1000) + describe());
        if (!oldPlayer) {
            oldPlayer = playerOf(kFirstStream);
            if (!oldPlayer || !served(kFirstStream)) {
                oldPlayer.reset();
                return;
            }
            ::kill(oldPlayer->pid, SIGSTOP); // from here it cannot end: the stop waits for it
            simulator.zapTo(kKanalSieben);
            phase.restart();
            return;
        }
        if (!oldPlayerGoneAt) {
            if (processes.playerStarts.size() < 2)
                return;
            if (QDateTime::currentMSecsSinceEpoch() - processes.playerStarts[1] < kOldPlayerStopsAfterMs)
                return;
            ::kill(oldPlayer->pid, SIGCONT); // the stop it was sent takes effect now
            const auto players = runningPlayers();
            if (std::any_of(players.begin(), players.end(), [&](const RunningPlayer& p) { return p.pid == oldPlayer->pid; }))
                return;
            oldPlayerGoneAt = QDateTime::currentMSecsSinceEpoch();
            phase.restart();
            return;
        }
        if (QDateTime::currentMSecsSinceEpoch() - oldPlayerGoneAt < kNewPlayerLivesOnMs)
            return;
        newPlayer = playerOf(kSecondStream);
        if (!newPlayer)
            throw Failure(QStringLiteral("No player plays the new channel after the old one ended.\n") + describe());
        if (served(kSecondStream))
            throw ScenarioDone{};
    };
    Host host(receiver, step);
    StreamRuns runs;
    try {
        host.runMonitor(runs, session, launcher);
        FAIL() << "the monitor ended by itself";
    } catch (const ScenarioDone&) {
    } catch (const Failure& failure) {
        if (oldPlayer)
            ::kill(oldPlayer->pid, SIGCONT);
        FAIL() << failure.what();
    }

    ASSERT_TRUE(newPlayer);
    EXPECT_NE(newPlayer->pid, oldPlayer->pid);
    EXPECT_TRUE(commandLineOf(newPlayer->pid).contains(QStringLiteral("--no-one-instance")));
    EXPECT_TRUE(reported.isEmpty()) << reported.join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(runningPlayers().size(), 1u) << describe().toStdString();
}
