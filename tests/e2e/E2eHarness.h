// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Pieces of the end-to-end tests, which run the real player against the simulator executable.
// They serve a driver that calls the stream monitor directly as well as one that clicks
// "Stream" in the real window: both need the namespaces, the simulator, a registered player
// that logs what it demuxes, and a view of the players running.

#include "platform/ProcessStarter.h"
#include "platform/Registry.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace brisklet::e2e {

// The stop command ends every process named "vlc" it can reach, so these tests run inside a
// PID namespace of their own; and the simulator's streaming port is fixed, so they run inside a
// network namespace of their own too, with only loopback: no two tests ever share a port, and
// ctest runs them side by side. An X server a test needs is started inside (its abstract socket
// belongs to the network namespace; one outside is reached only through its socket file in
// /tmp/.X11-unix). Only root makes these namespaces with the machine's files as they are;
// unprivileged, the tests are skipped, loudly. A test calls this first: outside, it runs the same
// test again inside new namespaces and reports that run's outcome; inside, it returns true and
// the test goes on.
struct NamespaceRun {
    bool inside = false;        // true: this process is the one inside; run the test body
    bool unavailable = false;   // the namespaces cannot be made here; `output` says why
    int exitCode = -1;          // the inner run's exit code
    QString output;             // the inner run's output, or why it could not start
};
NamespaceRun runInOwnNamespaces();

// The opening of every end-to-end test: runs the test again inside its own namespaces and
// returns true only in that inner run (with loopback up), where the test body goes on.
// Outside, it checks the inner run's outcome, or marks the test skipped, loudly, when no
// namespaces can be made; the caller then returns at once.
bool continueInOwnNamespaces();

// Inside a fresh network namespace loopback starts down; bring it up (no-op when it is up).
void bringUpLoopback();

// The simulator executable of this build, on a free HTTP port and the streaming port 31339
// (8001 with "--dialect enigma2" among the further arguments).
class SimulatorProcess {
public:
    explicit SimulatorProcess(const QStringList& arguments = {}); // throws std::runtime_error when it does not come up
    ~SimulatorProcess(); // ends it, by its process id

    int httpPort() const { return httpPort_; }
    // Its request log: the lines it printed since it started.
    QStringList log() const;
    // Switches the simulated receiver's channel through its own web page.
    void zapTo(const QString& reference) const;

private:
    QTemporaryDir folder_;
    QString logPath_;
    QProcess process_;
    int httpPort_ = 0;
};

// A registry in a temporary folder whose "Play" command runs the real player headless (as root,
// the starter runs it as the player's account), with its debug log going to one file that every
// player started appends to.
class RegisteredPlayer {
public:
    RegisteredPlayer();

    Registry& registry() { return registry_; }
    QString registeredCommand() const;
    // A folder for the player's private playlist.
    QString playlistFolder() const { return folder_.filePath(QStringLiteral("playlist")); }
    // The player log split into one text per player started, oldest first.
    QStringList logPerPlayer() const;

private:
    QTemporaryDir folder_; // the player's account may enter it and write its log in "log"
    FileRegistry registry_;
};

// What the player log says about one player: it opened `url` and set up the program's streams.
struct DemuxExpectation {
    QString url;
    int serviceId;
    int pcrPid;
    int videoPid;
    std::vector<int> audioPids;
};
// Empty when one of the player logs shows all of it; otherwise what is missing.
QString missingFromPlayerLog(const QStringList& logPerPlayer, const DemuxExpectation& expected);

// A folder below `dir` for the record of the players a test starts (and, as root, their private
// folders), so a test never touches the record of the machine's own players.
QString playerRecordFolderIn(const QTemporaryDir& dir);
// Stops the players `starter` recorded in `recordFolder` and waits (a few seconds at most) until
// they are gone, so none outlives the folders the test removes.
void stopRecordedPlayers(ProcessStarter& starter, const QString& recordFolder);

struct RunningPlayer {
    pid_t pid;
    uid_t uid;
};
// Every live process named "vlc" this process can see (zombies left out).
std::vector<RunningPlayer> runningPlayers();
// Ends one player by its process id and waits (at most a few seconds) until it is gone.
// True when it is gone.
bool stopPlayer(pid_t pid);

// Starts command lines for real and notes each, with the players running when a stop command
// was started, so a test can tell the stop command apart from a player ending by itself.
class ObservingProcessStarter final : public ProcessStarter {
public:
    static QString stopLine() { return QStringLiteral("(stop the players started)"); }
    ~ObservingProcessStarter() override { stopRecordedPlayers(real_, playerRecordFolderIn(records_)); }
    struct Start {
        QString commandLine;
        std::vector<RunningPlayer> playersBefore;
    };
    void start(const QString& commandLine) override;
    void startWatched(const QString& commandLine, EarlyEndReport onEarlyEnd, int handedFile) override;
    void stopWatched() override;
    std::vector<Start> starts;

private:
    QTemporaryDir records_;
    DetachedProcessStarter real_{std::chrono::seconds(3), DetachedProcessStarter::defaultProgramDirs(),
                                 playerRecordFolderIn(records_)};
};

// A short description of the processes and logs, for a failure message.
QString describeState(const SimulatorProcess& simulator, const RegisteredPlayer& player);

// The story both drivers check, step by step between the monitor's sleep steps (or on a timer
// while the window's monitor waits): a player demuxes the first channel; then the receiver is
// zapped, and a new player in its place demuxes the second channel. When step() says done, the
// direct driver unwinds the monitor by throwing from its wait; a driver clicking the window's
// "Stream" must not throw through Qt's event loop and ends the window's monitors instead
// (its StreamRuns' endAll()), which return after their current wait.
class FollowZapScenario {
public:
    FollowZapScenario(SimulatorProcess& simulator, const RegisteredPlayer& player, DemuxExpectation first,
                      QString zapToReference, DemuxExpectation second);
    // The same story with the zap made by `zap`, e.g. by double-clicking a channel in the window.
    // It runs once, inside step(), when the first player is seen demuxing.
    FollowZapScenario(SimulatorProcess& simulator, const RegisteredPlayer& player, DemuxExpectation first,
                      std::function<void()> zap, DemuxExpectation second);

    // True once the second player is seen demuxing. Throws Failure, with what was seen, when
    // a phase takes longer than it may.
    bool step();

    std::optional<RunningPlayer> firstPlayer;
    std::optional<RunningPlayer> secondPlayer;

private:
    SimulatorProcess& simulator_;
    const RegisteredPlayer& player_;
    DemuxExpectation first_;
    std::function<void()> zap_;
    DemuxExpectation second_;
    QElapsedTimer phaseTime_;
};

} // namespace brisklet::e2e
