// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/e2e/E2eHarness.h"

#include "platform/Failure.h"
#include "platform/HttpClient.h"
#include "platform/PlayerSession.h"
#include "platform/StartedPrograms.h"
#include "stream/PlayerLauncher.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <iostream>
#include <net/if.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brisklet::e2e {

namespace {

// When this variable is set, the process is the inner run already inside the namespaces. The outer
// run sets it for its child.
const char* const kInsideVariable = "BRISKLET_E2E_INSIDE";
// The outer run waits at most 120 s for the inner run before killing it.
constexpr int kInnerRunLimitMs = 120'000;
// The player starts within a second of the monitor's stop; a zap shows within a cycle of ten.
constexpr qint64 kPhaseLimitMs = 25'000;

// An unopenable or missing file yields an empty string, so callers cannot tell absent from empty.
QString readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// A PID namespace for the stop command, and a network namespace with only loopback, where the
// simulator's fixed streaming ports (31339, 8001) belong to this test alone: so the end-to-end
// tests run side by side, and no lock makes them take turns.
const QStringList kNamespaceFlags{QStringLiteral("--pid"), QStringLiteral("--net"), QStringLiteral("--fork"),
                                  QStringLiteral("--mount-proc"), QStringLiteral("--kill-child")};

} // namespace

// It runs the current test again in a child inside new PID and network namespaces, and reports
// either that it is the inner run, that namespaces are unavailable, or the child's exit code and
// merged output.
NamespaceRun runInOwnNamespaces()
{
    NamespaceRun run;
    if (qEnvironmentVariableIsSet(kInsideVariable)) {
        run.inside = true;
        return run;
    }
    // Unprivileged, these namespaces come only inside a user namespace, where root's files (the
    // player, /tmp) belong to an account not mapped into it: the program rightly refuses to start
    // a program or write below a folder of an account it does not know, so no test could pass.
    // Sharing the machine's PID and network namespaces instead would let the stop command reach
    // the user's own players and make the tests take turns on the fixed ports.
    if (geteuid() != 0) {
        run.unavailable = true;
        run.output = QStringLiteral("unprivileged, they come only with a user namespace, where root's files belong "
                                    "to an unknown account and the program refuses them; run the tests as root");
        return run;
    }
    // The same flags serve the probe, the real run and the command text in messages.
    const QStringList& flags = kNamespaceFlags;
    const QString command = QStringLiteral("unshare ") + flags.join(QLatin1Char(' '));

    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    // This is a trial unshare running true. It shows whether namespaces can be made before the
    // test itself is rerun.
    probe.start(QStringLiteral("unshare"), flags + QStringList{QStringLiteral("true")});
    if (!probe.waitForStarted(10'000)) {
        run.unavailable = true;
        run.output = QStringLiteral("cannot run unshare: ") + probe.errorString();
        return run;
    }
    if (!probe.waitForFinished(10'000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        run.unavailable = true;
        run.output = command + QStringLiteral(" true failed: ") + QString::fromLocal8Bit(probe.readAll());
        return run;
    }

    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The filter names exactly the current suite and test, e.g.
    // "--gtest_filter=DyingPlayerE2eTest.NewStartIsNeverHandedToAPlayerThatIsStillStopping".
    const QString filter = QStringLiteral("--gtest_filter=%1.%2")
                               .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()));
    QProcess inner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child sees this variable and answers inside = true instead of recursing.
    environment.insert(QString::fromLatin1(kInsideVariable), QStringLiteral("1"));
    inner.setProcessEnvironment(environment);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    inner.start(QStringLiteral("unshare"),
                flags + QStringList{QStringLiteral("--"), QCoreApplication::applicationFilePath(), filter});
    if (!inner.waitForFinished(kInnerRunLimitMs)) {
        inner.kill(); // --kill-child takes the namespace's processes with it
        inner.waitForFinished();
        // Only the timeout note is set here. The child's own output is appended after it.
        run.output = QStringLiteral("The run inside the namespaces took over %1 s and was ended.\n")
                         .arg(kInnerRunLimitMs / 1000);
    }
    // A killed or crashed child counts as exit code -1, so it never reads as success.
    run.exitCode = inner.exitStatus() == QProcess::NormalExit ? inner.exitCode() : -1;
    run.output += QString::fromLocal8Bit(inner.readAll());
    return run;
}

// It returns true only in the inner run, after bringing loopback up. The outer run and the
// unavailable case return false, and the caller's test body must then return at once.
bool continueInOwnNamespaces()
{
    const NamespaceRun namespaces = runInOwnNamespaces();
    if (namespaces.unavailable) {
        std::cerr << "\n********************************************************************\n"
                     "*** END-TO-END TEST SKIPPED: no PID and network namespace of its own can be\n"
                     "*** made, and the stop command must not reach this machine's players.\n*** "
                  << namespaces.output.toStdString()
                  << "\n********************************************************************\n";
        // The skip macro returns from the function it stands in, so it gets one of its own.
        [&] { GTEST_SKIP() << "no namespaces of its own: " << namespaces.output.toStdString(); }();
        // The skip has been recorded on the current test, and false tells the caller to stop.
        return false;
    }
    // Outer side: it relays the inner run's output, and the inner exit code alone decides this
    // test's result.
    if (!namespaces.inside) {
        std::cout << namespaces.output.toStdString();
        EXPECT_EQ(namespaces.exitCode, 0) << "the run inside the namespaces failed (its output is above)";
        return false;
    }
    // A fresh network namespace starts with loopback down, and the simulator listens on 127.0.0.1.
    bringUpLoopback();
    return true;
}

void bringUpLoopback()
{
    // The datagram socket is only a handle for the interface ioctls.
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        throw std::runtime_error("no socket for the loopback interface");
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The flags are read first. They are changed only when IFF_UP is missing, and the flags that
    // were read are kept.
    const bool up = ::ioctl(socket, SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags & IFF_UP);
    if (!up) {
        request.ifr_flags |= IFF_UP | IFF_RUNNING;
        if (::ioctl(socket, SIOCSIFFLAGS, &request) != 0) {
            ::close(socket);
            throw std::runtime_error("cannot bring the loopback interface up");
        }
    }
    ::close(socket);
}

// It starts the simulator on port 0, so the system picks a free port. It then learns the chosen
// port from the simulator's stdout log.
SimulatorProcess::SimulatorProcess(const QStringList& arguments)
{
    logPath_ = folder_.filePath(QStringLiteral("simulator.log"));
    process_.setStandardOutputFile(logPath_);
    process_.setStandardErrorFile(folder_.filePath(QStringLiteral("simulator.err")));
    process_.start(QStringLiteral(BRISKLET_TEST_BUILD_DIR "/brisklet-receiver-sim"),
                   QStringList{QStringLiteral("--port"), QStringLiteral("0")} + arguments);
    if (!process_.waitForStarted(10'000))
        throw std::runtime_error("the simulator executable does not start: " + process_.errorString().toStdString());

    // The log is polled every 20 ms for up to 10 s. It gives up early if the simulator has exited,
    // and in either case throws with the simulator's stderr.
    static const QRegularExpression listening(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)"));
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10'000) {
        const QRegularExpressionMatch match = listening.match(readFile(logPath_));
        if (match.hasMatch()) {
            httpPort_ = match.captured(1).toInt();
            return;
        }
        if (process_.state() == QProcess::NotRunning)
            break;
        QThread::msleep(20);
    }
    throw std::runtime_error("the simulator did not come up: "
                             + readFile(folder_.filePath(QStringLiteral("simulator.err"))).toStdString());
}

// It asks the simulator to end, and kills it if it has not ended within 5 s.
SimulatorProcess::~SimulatorProcess()
{
    process_.terminate();
    if (!process_.waitForFinished(5'000)) {
        process_.kill();
        process_.waitForFinished();
    }
}

QStringList SimulatorProcess::log() const
{
    return readFile(logPath_).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The zap is an HTTP request to the simulator's own port with the channel reference in the query.
// It is issued with a 5 s client timeout.
void SimulatorProcess::zapTo(const QString& reference) const
{
    CurlHttpClient client(std::chrono::seconds(5));
    client.get(QStringLiteral("http://127.0.0.1:%1/cgi-bin/zapTo?path=%2").arg(httpPort_).arg(reference), std::nullopt);
}

// The registry lies in folder_/registry. The folder becomes 0711, so the player's account can pass
// through it to log.
RegisteredPlayer::RegisteredPlayer() : registry_(folder_.filePath(QStringLiteral("registry")))
{
    // As root the player runs as its own account, which must reach its log.
    QFile::setPermissions(folder_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    const QString log = folder_.filePath(QStringLiteral("log"));
    QDir().mkdir(log);
    // As root, the log folder is given to the player account, so the player can write its log
    // there.
    if (geteuid() == 0) {
        const std::optional<PlayerAccount> account = lookUpPlayerAccount(playerAccountName());
        if (!account || ::chown(QFile::encodeName(log).constData(), account->uid, account->gid) != 0)
            throw std::runtime_error("no account brisklet-player to run the player as; the set-up step makes it");
    }
    // The command goes under the value PlayerLauncher reads, so launches in the test use it.
    registry_.write(PlayerLauncher::playerCommandValue(), registeredCommand());
}

// The first arg fills %1 with the log path and the second fills %2 with the literal "%1". Both are
// replaced in one pass, so the result ends in "\"%1\"", ready for the program's own substitution.
QString RegisteredPlayer::registeredCommand() const
{
    // Headless, with the debug log in a file; the blank and "%1" at the end are what the program cuts.
    return QStringLiteral("\"/usr/bin/vlc\" --no-one-instance -I dummy --vout dummy --aout dummy "
                          "-vv --file-logging \"--logfile=%1\" --log-verbose=2 \"%2\"")
        .arg(folder_.filePath(QStringLiteral("log/player.log")), QStringLiteral("%1"));
}

// It splits the shared log at each logger start, giving one chunk per started player in start
// order. A missing log gives an empty list.
QStringList RegisteredPlayer::logPerPlayer() const
{
    QStringList players = readFile(folder_.filePath(QStringLiteral("log/player.log")))
                              .split(QStringLiteral("-- logger module started --"));
    players.removeFirst(); // what stands before the first player's start: nothing, or a byte-order mark
    return players;
}

// It returns an empty string on success, otherwise a message. Only the first chunk that opened the
// URL is checked. The trailing space in "program number=100 " keeps 100 from matching 1000.
QString missingFromPlayerLog(const QStringList& logPerPlayer, const DemuxExpectation& expected)
{
    const QString opened = QStringLiteral("`%1' successfully opened").arg(expected.url);
    for (const QString& player : logPerPlayer) {
        if (!player.contains(opened))
            continue;
        QStringList wanted{QStringLiteral("new PMT program number=%1 ").arg(expected.serviceId),
                           QStringLiteral(" pid_pcr=%1").arg(expected.pcrPid),
                           QStringLiteral("=> pid %1 has now es fcc=mpgv").arg(expected.videoPid),
                           QStringLiteral("using video decoder module")};
        for (int audio : expected.audioPids)
            wanted.append(QStringLiteral("=> pid %1 has now es fcc=mpga").arg(audio));
        QStringList missing;
        for (const QString& line : wanted)
            if (!player.contains(line))
                missing.append(line);
        // Several missing lines are quoted and joined, e.g. no "a", "b".
        return missing.isEmpty() ? QString() : QStringLiteral("the player of %1 logged no \"%2\"").arg(expected.url, missing.join(QStringLiteral("\", \"")));
    }
    return QStringLiteral("no player opened %1").arg(expected.url);
}

// It makes the temporary folder 0711 and returns the path of its "run" entry, which is not created
// here.
QString playerRecordFolderIn(const QTemporaryDir& dir)
{
    // The player's account passes through it to its own folder.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    return dir.filePath(QStringLiteral("run"));
}

void stopRecordedPlayers(ProcessStarter& starter, const QString& recordFolder)
{
    try {
        starter.stopWatched();
        QElapsedTimer waited;
        waited.start();
        // The records are reread on each pass for up to 5 s. Zombies are reaped, and the starter's
        // events are processed until no recorded player runs.
        while (!StartedPrograms(recordFolder).running().empty() && waited.elapsed() < 5'000) {
            for (const StartedProgram& player : StartedPrograms(recordFolder).running())
                ::waitpid(player.pid, nullptr, WNOHANG);
            QCoreApplication::processEvents(); // the starter's watch reaps and tidies up
            QThread::msleep(20);
        }
    } catch (const Failure&) {
        // No record: nothing was started.
    }
}

// It lists processes from /proc whose comm is exactly "vlc", skipping zombies. Each comes with its
// real uid.
std::vector<RunningPlayer> runningPlayers()
{
    std::vector<RunningPlayer> players;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isNumber = false;
        const pid_t pid = entry.toInt(&isNumber);
        if (!isNumber || readFile(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed() != QStringLiteral("vlc"))
            continue;
        const QString stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        // The process name in stat may itself contain ')', so the last one is taken. The state
        // letter stands two characters after it, as in ") Z".
        const qsizetype afterName = stat.lastIndexOf(QLatin1Char(')'));
        if (afterName < 0 || stat.mid(afterName + 2, 1) == QStringLiteral("Z"))
            continue; // gone, or a zombie: ended but not yet reaped
        // The first number on the Uid line is the real uid.
        static const QRegularExpression uidLine(QStringLiteral("^Uid:\\s+(\\d+)"), QRegularExpression::MultilineOption);
        const QRegularExpressionMatch uid = uidLine.match(readFile(QStringLiteral("/proc/%1/status").arg(pid)));
        players.push_back({pid, static_cast<uid_t>(uid.captured(1).toUInt())});
    }
    return players;
}

// It sends SIGTERM, then SIGKILL, waiting up to 5 s after each. It returns true when the pid is no
// longer a live vlc.
bool stopPlayer(pid_t pid)
{
    const auto running = [pid] {
        const std::vector<RunningPlayer> players = runningPlayers();
        return std::any_of(players.begin(), players.end(), [pid](const RunningPlayer& p) { return p.pid == pid; });
    };
    for (int signal : {SIGTERM, SIGKILL}) {
        if (!running())
            break;
        ::kill(pid, signal);
        QElapsedTimer waited;
        waited.start();
        while (running() && waited.elapsed() < 5'000)
            QThread::msleep(20);
    }
    // In its own PID namespace the test is the players' adoptive parent: reap, so no zombie stays.
    ::waitpid(pid, nullptr, WNOHANG);
    return !running();
}

// Each start records the command line and the players running just before it. Tests can then see
// whether an old player was still alive at that moment.
void ObservingProcessStarter::start(const QString& commandLine)
{
    starts.push_back({commandLine, runningPlayers()});
    real_.start(commandLine);
}

void ObservingProcessStarter::startWatched(const QString& commandLine, EarlyEndReport onEarlyEnd, int handedFile)
{
    starts.push_back({commandLine, runningPlayers()});
    real_.startWatched(commandLine, std::move(onEarlyEnd), handedFile);
}

void ObservingProcessStarter::stopWatched()
{
    // A stop is recorded as stopLine(), with the players running when it was issued.
    starts.push_back({stopLine(), runningPlayers()});
    real_.stopWatched();
}

QString describeState(const SimulatorProcess& simulator, const RegisteredPlayer& player)
{
    QString text = QStringLiteral("Simulator log:\n  ") + simulator.log().join(QStringLiteral("\n  "));
    text += QStringLiteral("\nPlayers running:");
    for (const RunningPlayer& running : runningPlayers())
        text += QStringLiteral(" %1 (uid %2)").arg(running.pid).arg(running.uid);
    const QStringList logs = player.logPerPlayer();
    for (qsizetype i = 0; i < logs.size(); ++i) {
        const QStringList lines = logs[i].split(QLatin1Char('\n'));
        // For each player log, only the last 15 lines are shown, numbered from 1 in start order.
        text += QStringLiteral("\nPlayer %1, last lines of its log:\n  ").arg(i + 1) + lines.mid(qMax(0, lines.size() - 15)).join(QStringLiteral("\n  "));
    }
    return text;
}

// The zap closure keeps the simulator by reference and the channel reference by value, so it can
// be called after the constructor returns.
FollowZapScenario::FollowZapScenario(SimulatorProcess& simulator, const RegisteredPlayer& player,
                                     DemuxExpectation first, QString zapToReference, DemuxExpectation second)
    : FollowZapScenario(
          simulator, player, std::move(first),
          [&simulator, reference = std::move(zapToReference)] { simulator.zapTo(reference); }, std::move(second))
{
}

FollowZapScenario::FollowZapScenario(SimulatorProcess& simulator, const RegisteredPlayer& player,
                                     DemuxExpectation first, std::function<void()> zap, DemuxExpectation second)
    : simulator_(simulator), player_(player), first_(std::move(first)), zap_(std::move(zap)), second_(std::move(second))
{
    phaseTime_.start();
}

// It returns true once a second player, different from the first, is seen demuxing. Each call
// before that returns false or throws.
bool FollowZapScenario::step()
{
    // The limit applies per phase, because the timer restarts after the zap. The message names the
    // phase that stalled.
    if (phaseTime_.elapsed() > kPhaseLimitMs)
        throw Failure(QStringLiteral("The %1 player was not seen demuxing within %2 s.\n%3")
                          .arg(firstPlayer ? QStringLiteral("second") : QStringLiteral("first"))
                          .arg(kPhaseLimitMs / 1000)
                          .arg(describeState(simulator_, player_)));
    const std::vector<RunningPlayer> running = runningPlayers();
    // None or two running mean a hand-over is in progress, so it waits.
    if (running.size() != 1)
        return false;
    const DemuxExpectation& expected = firstPlayer ? second_ : first_;
    // The trailing space makes "STREAM GET /0,0064 " match only that exact path, not a longer one.
    const QString streamRequest = QStringLiteral("STREAM GET ") + QUrl(expected.url).path() + QLatin1Char(' ');
    const QStringList log = simulator_.log();
    const bool served = std::any_of(log.begin(), log.end(), [&](const QString& line) {
        return line.startsWith(streamRequest) && line.endsWith(QLatin1String(" -> served"));
    });
    if (!served || !missingFromPlayerLog(player_.logPerPlayer(), expected).isEmpty())
        return false;
    // First phase done: it keeps the first player, zaps, and restarts the phase timer.
    if (!firstPlayer) {
        firstPlayer = running.front();
        zap_();
        phaseTime_.restart();
        return false;
    }
    // The same pid still running means the zap has not yet led to a new player.
    if (running.front().pid == firstPlayer->pid)
        return false;
    secondPlayer = running.front();
    return true;
}

} // namespace brisklet::e2e
