// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver/DeepStandbyWake.h"

#include "platform/Clock.h"
#include "platform/Failure.h"

#include <QTimer>
#include <algorithm>

namespace brisklet {

namespace {

// Exceptions not derived from std::exception are not caught here and leave the callback.
QString failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Failure& error) {
        return error.message();
    } catch (const std::exception& error) {
        return unexpectedFailure(error).message();
    }
}

} // namespace

QString wakingText(const QString& name, qint64 seconds)
{
    return QStringLiteral("Waking %1 from deep standby\u2026 %2 s (Esc cancels)").arg(name).arg(seconds);
}

QString noMacAddressText()
{
    return QStringLiteral("The receiver does not answer; a MAC address is needed to wake it from deep standby (Ctrl+P)");
}

DeepStandbyWake::DeepStandbyWake(Clock& clock, QString name, bool macKnown, Steps steps, QObject* parent)
    : QObject(parent), clock_(clock), name_(std::move(name)), macKnown_(macKnown), steps_(std::move(steps))
{
}

void DeepStandbyWake::start()
{
    // Every callback captures run_ when it is scheduled and does nothing once run_ differs, so
    // bumping it retires all steps of an earlier run.
    ++run_;
    running_ = true;
    waking_ = false;
    dropProbe();
    probe_ = steps_.probe(kFirstAnswerWithin, [this, run = run_](bool answered) {
        if (run == run_)
            probed(answered);
    });
}

void DeepStandbyWake::cancel()
{
    if (running_)
        finish(waking_ ? QStringLiteral("Waking %1 was cancelled").arg(name_) : QStringLiteral("Wakeup was cancelled"));
}

void DeepStandbyWake::probed(bool answered)
{
    if (answered)
        return sendWakeup();
    if (!macKnown_)
        return finish(noMacAddressText());
    // Packets are numbered from 1, and each one after the first follows kPacketGap later.
    sendPacket(1);
}

void DeepStandbyWake::sendPacket(int number)
{
    try {
        // A Failure from any packet ends the run with its message, and the remaining packets are
        // not sent.
        steps_.sendPacket();
    } catch (const Failure& failure) {
        return finish(failure.message());
    }
    // Example: with kPackets 3, the packets go out at 0, 100 and 200 ms, and then the waiting
    // begins.
    if (number < kPackets)
        return later(kPacketGap, [this, number] { sendPacket(number + 1); });
    waking_ = true;
    // The 90 s limit and the seconds shown both count from the last packet.
    packetsSent_ = clock_.now();
    tick();
    later(kAskEvery, [this] { ask(); });
}

void DeepStandbyWake::tick()
{
    Q_EMIT progress(wakingText(name_, secondsWaking()));
    // The tick reschedules itself every second until finish() bumps run_.
    later(std::chrono::seconds(1), [this] { tick(); });
}

void DeepStandbyWake::ask()
{
    askStarted_ = clock_.now();
    dropProbe();
    probe_ = steps_.probe(kAskEvery, [this, run = run_](bool answered) {
        if (run == run_)
            asked(answered);
    });
}

void DeepStandbyWake::asked(bool answered)
{
    if (answered)
        return sendWakeup();
    // Example: a refusal at 89 000 ms asks again; one at 90 000 ms or later gives up.
    const qint64 waited = packetsSent_.msecsTo(clock_.now());
    if (waited >= kGiveUpAfter.count())
        return finish(QStringLiteral("%1 did not wake from deep standby within %2 s").arg(name_).arg(kGiveUpAfter.count() / 1000));
    // The next question 2 s after this one began: a refusal comes at once, silence takes its time.
    const qint64 sinceAsked = askStarted_.msecsTo(clock_.now());
    // Example: a refusal 50 ms into a question schedules the next one 1950 ms later. A silent
    // question that ran its full 2000 ms is followed at once.
    later(std::chrono::milliseconds(std::max<qint64>(0, kAskEvery.count() - sinceAsked)), [this] { ask(); });
}

void DeepStandbyWake::sendWakeup()
{
    dropProbe();
    // request_ keeps the request alive until finish() hands it to the event loop.
    request_ = steps_.wakeup([this, run = run_](std::exception_ptr failure) {
        if (run == run_)
            finish(failure ? failureText(failure) : QString());
    });
}

void DeepStandbyWake::finish(const QString& failure)
{
    ++run_; // every step still scheduled is over
    running_ = false;
    const bool wasWaking = waking_;
    waking_ = false;
    dropProbe();
    // The request may be the one reporting: it goes once the event loop has left it.
    if (request_)
        QTimer::singleShot(0, this, [request = std::shared_ptr<HttpRequest>(std::move(request_))] {});
    // The status line is cleared only when waking had shown one.
    if (wasWaking)
        Q_EMIT progress(QString());
    Q_EMIT finished(failure);
}

void DeepStandbyWake::later(std::chrono::milliseconds delay, std::function<void()> step)
{
    clock_.callAfter(delay, this, [this, run = run_, step = std::move(step)] {
        if (run == run_)
            step();
    });
}

// release() empties probe_ and leaves the object to Qt's deferred deletion, so a second call does
// nothing.
void DeepStandbyWake::dropProbe()
{
    // Later, not now: the probe may be the one reporting.
    if (probe_)
        probe_.release()->deleteLater();
}

qint64 DeepStandbyWake::secondsWaking() const
{
    return packetsSent_.secsTo(clock_.now());
}

} // namespace brisklet
