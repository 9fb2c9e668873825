// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>
#include <optional>

class QStatusBar;
class QTimer;

namespace brisklet {

class Clock;

// The time in 24 hours, two digits each for hours, minutes and seconds, separated by the
// locale's time separator; then six blanks and the author line.
QString statusClockText(const QDateTime& now, const QLocale& locale = QLocale());

// While a request waits: the time, six blanks, and the address waited for.
QString statusWaitingText(const QDateTime& now, const QString& address, const QLocale& locale = QLocale());

// Timer1 and the status bar's one text: the clock, each second from one second after
// start(); a failure line instead for ten seconds (by the injected clock) after it is shown.
class StatusClock : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 1000;
    static constexpr int kFailureSeconds = 10;

    StatusClock(QStatusBar* bar, const Clock& clock, QObject* parent);

    void start();
    void showFailure(const QString& line);
    // Names the address waited for beside the ticking time until the wait ends (an empty
    // address); a failure shown meanwhile waits its turn.
    void showWaiting(const QString& address);
    // A line that stands in place of the clock until replaced or ended (an empty line), e.g.
    // how long a receiver has been waking; it comes before a failure line and the address waited for.
    void showProgress(const QString& line);

private:
    void tick();

    QStatusBar* bar_;
    const Clock& clock_;
    QTimer* timer_;
    std::optional<QDateTime> failureShownAt_;
    QString failureLine_;
    QString waitingFor_;
    QString progress_;
};

} // namespace brisklet
