// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver/ReceiverSession.h"

#include <QTimer>

namespace brisklet {

ReceiverSession::ReceiverSession(ReceiverClient::SettingsSource settings, HttpClient& inet1, HttpClient& inet2,
                                 QObject* parent)
    : QObject(parent), client_(std::move(settings), inet1, inet2), receiver_(client_)
{
    // A receiver that answers at once is not worth a word on the status bar.
    waitShown_.setSingleShot(true);
    waitShown_.setInterval(kWaitShownAfterMs);
    // Fires once, kWaitShownAfterMs (250 ms) after an idle session turns busy; waitingShown_
    // records that a host and port went out, so runNext() knows to clear it with an empty text.
    connect(&waitShown_, &QTimer::timeout, this, [this] {
        const ConnectionSettings connection = client_.currentSettings();
        waitingShown_ = true;
        Q_EMIT waitingFor(connection.address + QLatin1Char(':') + connection.port);
    });
    receiver_.setDetected([this](Dialect dialect) { Q_EMIT dialectFound(dialect); });
}

std::unique_ptr<HttpRequest> ReceiverSession::startZap(const QString& reference, Receiver::Done done)
{
    // currentService_ changes only on success. zapped is emitted on every successful zap, even to
    // the service already playing, while stateChanged is emitted only when the reference differs.
    // `done` runs after both signals, with or without a failure.
    return receiver_.startZap(reference, [this, reference, done](std::exception_ptr failure) {
        if (!failure) {
            const bool changed = currentService_ != reference;
            currentService_ = reference;
            Q_EMIT zapped(reference);
            if (changed)
                Q_EMIT stateChanged();
        }
        done(failure);
    });
}

std::unique_ptr<HttpRequest> ReceiverSession::startLook(Receiver::Then<ProgramMap> then)
{
    return receiver_.startCurrentProgram([this, then](ProgramMap map, std::exception_ptr failure) {
        if (!failure)
            noteLook(map);
        then(std::move(map), failure);
    });
}

void ReceiverSession::noteLook(const ProgramMap& map)
{
    const bool standby = map.State == Playback::Standby;
    // Enigma1's program map names no service: what the last zap set stays known.
    const QString service = map.ServiceReference.isEmpty() && map.State == Playback::ByPids ? currentService_
                                                                                            : map.ServiceReference;
    const bool changed = service != currentService_ || inStandby_ != standby;
    currentService_ = service;
    inStandby_ = standby;
    if (changed)
        Q_EMIT stateChanged();
}

void ReceiverSession::enqueue(Action action)
{
    queue_.push_back(std::move(action));
    if (!running_)
        runNextLater();
}

void ReceiverSession::abandonCurrent()
{
    if (!running_)
        return;
    // A new number makes a late `finished` from the abandoned action fail the check in runNext(),
    // so it cannot end whichever action runs next.
    ++actionNumber_;
    currentRequest_.reset();
    running_ = false;
    const Action abandoned = std::exchange(current_, Action{});
    runNextLater();
    if (abandoned.abandoned)
        abandoned.abandoned(Cancelled(QStringLiteral("Request to %1 failed: cancelled").arg(client_.lastRequestAddress())));
}

void ReceiverSession::runNextLater()
{
    // Never from within the report of the action before: its requests are still on the stack.
    if (nextPending_)
        return;
    nextPending_ = true;
    // A zero-delay single shot runs on a later turn of the event loop. nextPending_ folds several
    // calls made before it fires into one runNext().
    QTimer::singleShot(0, this, [this] {
        nextPending_ = false;
        runNext();
    });
}

void ReceiverSession::runNext()
{
    currentRequest_.reset();
    if (running_)
        return;
    current_ = Action{};
    if (queue_.empty()) {
        // busyChanged(false) goes out once, only when the queue has emptied after being busy, and
        // the waiting text is cleared only if it was shown.
        if (std::exchange(busy_, false)) {
            waitShown_.stop();
            if (std::exchange(waitingShown_, false))
                Q_EMIT waitingFor(QString());
            Q_EMIT busyChanged(false);
        }
        return;
    }
    current_ = std::move(queue_.front());
    queue_.pop_front();
    running_ = true;
    // Only a change from idle to busy signals and restarts the timer, so one waiting message
    // covers a whole run of queued actions.
    if (!std::exchange(busy_, true)) {
        Q_EMIT busyChanged(true);
        waitShown_.start();
    }
    const quint64 number = ++actionNumber_;
    // Checking both the number and running_ makes a second call, or a call after abandonCurrent(),
    // do nothing.
    currentRequest_ = current_.start([this, number] {
        if (number == actionNumber_ && running_)
            currentOver();
    });
}

void ReceiverSession::currentOver()
{
    running_ = false;
    runNextLater(); // drops the requests of this one, then starts the next
}

} // namespace brisklet
