// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "receiver/Model.h"
#include "stream/PlayerCommand.h"

#include <QObject>
#include <QString>
#include <QtGlobal>
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace brisklet {

class CredentialPlaylist;
class HttpRequest;
class PlayerLauncher;
class ReceiverSession;

class Failure;

// What the stream monitor reads from the window and asks of it. Every value is read at the
// moment it is needed, so a change made while the monitor waits shows in its next cycle.
class StreamMonitorHost {
public:
    virtual ~StreamMonitorHost() = default;

    // Calls `then` once, from the event loop, when `seconds` have passed; returns at once. The
    // window's other handlers, a new "Stream" click included, run meanwhile.
    virtual void after(double seconds, std::function<void()> then) = 0;
    // The guide refresh of the "EPG/Chan info" button, on the event loop: `done` gets nothing,
    // or the failure of a request.
    virtual std::unique_ptr<HttpRequest> startEPG(std::function<void(std::exception_ptr)> done) = 0;

    virtual QString receiverAddress() const = 0;        // Text1, as typed
    // The receiver as the user knows it, for messages: its address unless it has a name.
    virtual QString receiverName() const { return receiverAddress(); }
    virtual bool transcodeTicked() const = 0;           // Check1
    virtual TranscodeOptions transcodeOptions() const = 0;
    // The language dialog's four selections at this moment, slot 0 most wanted, -1 for none.
    virtual std::array<int, 4> audioLanguageSlots() = 0; // may load the dialog
    // Says on the status bar why nothing is played ("The receiver is in standby").
    virtual void showStatus(const QString& line) = 0;
};

inline const QString kReceiverInStandby = QStringLiteral("The receiver is in standby");
inline const QString kReceiverPlaysNothing = QStringLiteral("The receiver plays nothing");

// Counts the stream monitors started in one window. Only the latest may go on: one that
// finds it was superseded while it waited ends quietly and never resumes.
class StreamRuns {
public:
    quint64 begin() { return ++latest_; }
    bool isLatest(quint64 run) const { return run == latest_; }
    // Lets every running monitor end quietly after its current wait (e.g. the window closes).
    void endAll() { ++latest_; }

private:
    quint64 latest_ = 0;
};

// The "Stream" button's follower: every ten seconds it asks the receiver for its program map
// and, whenever the PMT, video or PCR PID (or, on Enigma2, the service) differs from the last
// player start, stops every player, waits a second, refreshes the guide and starts a new one on
// the new stream. An Enigma2 box in standby or playing nothing stops nothing and starts nothing:
// the status bar says so, and the player is started afresh once the box plays again.
// It runs on the event loop, one step per timer: start() returns at once.
class StreamMonitor : public std::enable_shared_from_this<StreamMonitor> {
public:
    // A step that failed ends the monitor; nothing is undone.
    using FailureReport = std::function<void(const Failure&)>;

    // `playlist` carries Enigma2 stream credentials to the player; without one, a stream that
    // needs them fails. The monitor keeps itself alive while it has a step to come.
    static std::shared_ptr<StreamMonitor> create(StreamMonitorHost& host, StreamRuns& runs, ReceiverSession& session,
                                                 PlayerLauncher& launcher, CredentialPlaylist* playlist,
                                                 FailureReport onFailure);

    // Takes over from any earlier monitor of the same StreamRuns (which never acts again) and
    // looks at the receiver at once.
    void start();
    // The program itself zapped (the session's zapped(), from any window): looks at once and
    // every half second for up to five seconds until the receiver reports another stream than
    // the one playing, restarts the player on it, then goes back to the ten-second cycle.
    void followZap();
    // False once a newer monitor took over, the runs were ended or a step failed.
    bool isRunning() const { return !failed_ && runs_.isLatest(run_); }

private:
    StreamMonitor(StreamMonitorHost& host, StreamRuns& runs, ReceiverSession& session, PlayerLauncher& launcher,
                  CredentialPlaylist* playlist, FailureReport onFailure);

    struct StreamIds {
        QString pmt;
        QString video;
        QString pcr;
        QString service;
        friend bool operator==(const StreamIds&, const StreamIds&) = default;
    };

    // Runs `step` after `seconds`, unless the monitor stopped or another wait replaced this one
    // meanwhile (a zap to follow replaces the cycle's wait).
    void schedule(double seconds, void (StreamMonitor::*step)());
    // Asks the receiver as one of the session's actions, in turn with the window's: `start`
    // starts the requests and calls its argument once they are over. A monitor that stopped
    // meanwhile asks nothing; one given up (Escape) stops with that failure.
    using Ask = std::function<std::unique_ptr<HttpRequest>(std::function<void()> over)>;
    void askInTurn(Ask start);
    // Ends the monitor with the failure, reported; a receiver that does not answer is said once
    // instead and asked again at the next cycle.
    void fail(const std::exception_ptr& failure);
    // The answer to what the monitor asked while `wait` was the current wait: nothing when the
    // monitor stopped or a newer wait took over meanwhile, else the failure ends it, or `next`
    // runs (and what it throws ends it).
    void answered(quint64 wait, const std::exception_ptr& failure, const std::function<void()>& next);
    void look();
    void lookedInCycle();
    void lookForZap();
    // Looks once, then `unchanged` unless the stream changed and the player is being restarted.
    void lookAndRestartOnChange(void (StreamMonitor::*unchanged)());
    // True when the stream changed and the player is being restarted.
    bool restartOnChange(const ProgramMap& map);
    void lookedForZap();
    void startAfterSettling();
    void startPlayer(const ProgramMap& map);
    QString playerArguments(const ProgramMap& map) const;
    QString streamArguments(const ProgramMap& map, int audioChannel) const;

    StreamMonitorHost& host_;
    StreamRuns& runs_;
    ReceiverSession& session_;
    std::unique_ptr<QObject> zapListener_; // ends the subscription to zapped() with the monitor
    PlayerLauncher& launcher_;
    CredentialPlaylist* playlist_;
    FailureReport onFailure_;
    quint64 run_ = 0;
    quint64 wait_ = 0; // the wait whose end may act; an older one's end is ignored
    bool failed_ = false;
    StreamIds lastStarted_; // empty at first, so three empty PIDs start nothing
    std::optional<ProgramMap> toStart_;
    int zapLooksLeft_ = 0;
    bool unanswered_ = false; // said that the receiver does not answer; said again only once it has
};

} // namespace brisklet
