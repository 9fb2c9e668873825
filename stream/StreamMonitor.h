// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "stream/PlayerCommand.h"

#include <QString>
#include <QtGlobal>
#include <array>

namespace brisklet {

class CredentialPlaylist;
class PlayerLauncher;
class Receiver;

// What the stream monitor reads from the window and asks of it. Every value is read at the
// moment it is needed, so a change made while the monitor waits shows in its next cycle.
class StreamMonitorHost {
public:
    virtual ~StreamMonitorHost() = default;

    // Returns when `seconds` have passed, handling the window's events meanwhile
    // (see stream/Delay.h). Other handlers, a new "Stream" click included, run in here.
    virtual void Delay(double seconds) = 0;
    // The guide refresh of the "EPG/Chan info" button. Throws Failure when a request fails.
    virtual void EPG() = 0;

    virtual QString receiverAddress() const = 0;        // Text1, as typed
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

// The "Stream" button's loop: every ten seconds it asks the receiver for its program map and,
// whenever the PMT, video or PCR PID (or, on Enigma2, the service) differs from the last player
// start, stops every player and starts a new one on the new PIDs. An Enigma2 box in standby or
// playing nothing stops nothing and starts nothing: the status bar says so, and the player is
// started afresh once the box plays again.
class StreamMonitor {
public:
    // `playlist` carries Enigma2 stream credentials to the player; without one, a stream that
    // needs them fails.
    StreamMonitor(StreamMonitorHost& host, StreamRuns& runs, Receiver& receiver, PlayerLauncher& launcher,
                  CredentialPlaylist* playlist = nullptr);

    // Runs until a newer monitor of the same StreamRuns takes over (then it returns quietly)
    // or a step fails: a Failure is thrown to the caller and nothing is undone.
    void run();

private:
    struct StreamIds {
        QString pmt;
        QString video;
        QString pcr;
        QString service;
        friend bool operator==(const StreamIds&, const StreamIds&) = default;
    };

    // Stops the players, waits, refreshes the guide and starts the player for `map`.
    // False when a newer monitor took over meanwhile.
    bool restartPlayer(const ProgramMap& map, StreamIds& lastStarted, quint64 run);
    QString playerArguments(const ProgramMap& map) const;
    QString streamArguments(const ProgramMap& map, int audioChannel) const;

    StreamMonitorHost& host_;
    StreamRuns& runs_;
    Receiver& receiver_;
    PlayerLauncher& launcher_;
    CredentialPlaylist* playlist_;
};

} // namespace brisklet
