// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/Failure.h"
#include "receiver/Receiver.h"
#include "receiver/ReceiverClient.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace brisklet {

// The one connection to the receiver that every window and the stream follower share: the
// connection settings in use (read from their source at each request), the receiver's dialect,
// and what the receiver was last known to do. Whoever changes what the receiver plays does it
// here, so every listener hears of it.
class ReceiverSession final : public QObject {
    Q_OBJECT
public:
    ReceiverSession(ReceiverClient::SettingsSource settings, HttpClient& inet1, HttpClient& inet2,
                    QObject* parent = nullptr);

    // Every request in the receiver's own dialect.
    Receiver& receiver() { return receiver_; }
    ConnectionSettings currentSettings() const { return client_.currentSettings(); }

    // Switches the receiver to the service and, once it has, says so (zapped); `done` gets
    // nothing or the failure.
    std::unique_ptr<HttpRequest> startZap(const QString& reference, Receiver::Done done);
    // What the receiver plays now; the known state follows it.
    std::unique_ptr<HttpRequest> startLook(Receiver::Then<ProgramMap> then);

    // What the receiver was last known to play (the last zap sent or the last look); empty
    // when not known. On Enigma1 a look tells no service, only a zap does.
    QString currentService() const { return currentService_; }
    // Whether the last look found the receiver in standby; nothing before any look.
    std::optional<bool> inStandby() const { return inStandby_; }

    // One action of the user's that asks the receiver: `start` starts its requests on the event
    // loop and calls `finished` once, from their report, when the action is over; `abandoned`
    // is called instead when the user gives up waiting (abandonCurrent), the requests dropped.
    struct Action {
        std::function<std::unique_ptr<HttpRequest>(std::function<void()> finished)> start;
        std::function<void(const Cancelled&)> abandoned;
    };
    // Actions run one at a time, in the order given: one given while another waits for the
    // receiver starts once that one is over, from the event loop's next turn.
    void enqueue(Action action);
    // Gives up the action under way (Escape): its `abandoned` hears "Request to <address>
    // failed: cancelled", naming the request it waited for; the next one given goes on.
    void abandonCurrent();
    // Whether an action runs or waits to run.
    bool isBusy() const { return busy_ || running_ || !queue_.empty(); }

Q_SIGNALS:
    // An action started while none ran (true), or the last one given is over (false).
    void busyChanged(bool busy);
    // The receiver's host and port once an action has waited for it a moment; empty once
    // none waits any more.
    void waitingFor(const QString& hostAndPort);
    // The program switched the receiver to `reference` (any window may have asked).
    void zapped(const QString& reference);
    // The known state changed: another service, or into or out of standby.
    void stateChanged();
    // The receiver's dialect was found for the connection in use (once per connection).
    void dialectFound(brisklet::Dialect dialect);

private:
    ReceiverClient client_;
    Receiver receiver_;
    QString currentService_;
    std::optional<bool> inStandby_;
    std::deque<Action> queue_;
    Action current_;
    std::unique_ptr<HttpRequest> currentRequest_;
    bool running_ = false;
    bool busy_ = false; // as last said by busyChanged
    bool nextPending_ = false;
    static constexpr int kWaitShownAfterMs = 250;
    QTimer waitShown_;
    bool waitingShown_ = false;
    quint64 actionNumber_ = 0; // tells a late report of an abandoned action from the current one

    void noteLook(const ProgramMap& map);
    void runNextLater();
    void runNext();
    void currentOver();
};

} // namespace brisklet
