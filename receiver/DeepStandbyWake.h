// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/HttpClient.h"

#include <QObject>
#include <QString>
#include <QDateTime>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>

namespace brisklet {

class Clock;
class Receiver;
class ReceiverClient;

// The text shown while a box wakes, and the one when it cannot be woken for want of a MAC address.
QString wakingText(const QString& name, qint64 seconds);
QString noMacAddressText();

// "Wakeup" for a box that may be in deep standby, on the event loop, never waiting in a loop:
// first it asks whether the box answers at all (a refused connection, or none within 3 s, is
// silence). A box that answers gets the wake-up request at once. A silent one is sent three
// Wake-on-LAN packets 100 ms apart, when its MAC address is known; then it is asked every 2 s,
// for up to 90 s, with wakingText() as progress each second; once it answers it gets the
// wake-up request. cancel() (Escape) gives it all up.
class DeepStandbyWake final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kFirstAnswerWithin{3000};
    static constexpr std::chrono::milliseconds kAskEvery{2000};
    static constexpr std::chrono::milliseconds kGiveUpAfter{90'000};
    static constexpr std::chrono::milliseconds kPacketGap{100};
    static constexpr int kPackets = 3;

    // How each step reaches the box; the window gives the real ones, tests their own.
    struct Steps {
        // Whether the box answers, within `limit`; `answered` is called once from the event loop
        // unless the returned handle is destroyed first.
        std::function<std::unique_ptr<QObject>(std::chrono::milliseconds limit, std::function<void(bool answered)>)> probe;
        // Sends one magic packet to the box. Throws Failure.
        std::function<void()> sendPacket;
        // The wake-up request, as for a box that answers; `done` gets its failure or nothing.
        std::function<std::unique_ptr<HttpRequest>(std::function<void(std::exception_ptr)> done)> wakeup;
    };

    // `name` is the receiver's as the user saved it; `macKnown` whether packets can be sent.
    DeepStandbyWake(Clock& clock, QString name, bool macKnown, Steps steps, QObject* parent = nullptr);

    void start();
    // Gives up whatever step is under way; finished() reports it. Nothing when not running.
    void cancel();
    bool isRunning() const { return running_; }

Q_SIGNALS:
    // The line for the status bar while the box is being woken; empty once that is over.
    void progress(const QString& line);
    // Once per start: an empty text when the wake-up request was sent, else what went wrong.
    void finished(const QString& failure);

private:
    void probed(bool answered);
    void sendPacket(int number);
    void tick();
    void ask();
    void asked(bool answered);
    void sendWakeup();
    void finish(const QString& failure);
    // `step`, called after `delay` unless this run is over by then.
    void later(std::chrono::milliseconds delay, std::function<void()> step);
    void dropProbe();
    qint64 secondsWaking() const;

    Clock& clock_;
    QString name_;
    bool macKnown_;
    Steps steps_;
    bool running_ = false;
    bool waking_ = false; // packets sent, waiting for the box
    quint64 run_ = 0;     // tells a step of an earlier run from one of this
    QDateTime packetsSent_;
    QDateTime askStarted_;
    std::unique_ptr<QObject> probe_;
    std::unique_ptr<HttpRequest> request_;
};

} // namespace brisklet
