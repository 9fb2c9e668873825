// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>

class QSocketNotifier;

namespace brisklet {

class Clock;

// Whether anything accepts a TCP connection at host:port within a time, asked on the event
// loop: a box in deep standby refuses it, or lets it go unanswered. Nothing is sent; the
// connection is closed as soon as it stands. `done` is called once, from the event loop,
// unless the probe is destroyed first.
class ConnectProbe final : public QObject {
    Q_OBJECT
public:
    enum class Result { Answered, Silent };

    ConnectProbe(Clock& clock, QString host, QString port, std::chrono::milliseconds timeout,
                 std::function<void(Result)> done, QObject* parent = nullptr);
    ~ConnectProbe() override;

private:
    void begin();
    void connected();
    void finish(Result result);

    Clock& clock_;
    QString host_;
    QString port_;
    std::chrono::milliseconds timeout_;
    std::function<void(Result)> done_;
    int socket_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    bool over_ = false;
};

} // namespace brisklet
