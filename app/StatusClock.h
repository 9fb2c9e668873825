#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <optional>

class QStatusBar;
class QTimer;

namespace brisklet {

class Clock;

// "hh:mm:ss" in 24 hours, six blanks, then the author line.
QString statusClockText(const QDateTime& now);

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

private:
    void tick();

    QStatusBar* bar_;
    const Clock& clock_;
    QTimer* timer_;
    std::optional<QDateTime> failureShownAt_;
};

} // namespace brisklet
