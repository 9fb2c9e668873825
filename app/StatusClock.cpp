#include "app/StatusClock.h"

#include "platform/Clock.h"

#include <QStatusBar>
#include <QTimer>

namespace brisklet {

QString statusClockText(const QDateTime& now)
{
    return now.time().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("      Created by Quenby");
}

StatusClock::StatusClock(QStatusBar* bar, const Clock& clock, QObject* parent)
    : QObject(parent), bar_(bar), clock_(clock), timer_(new QTimer(this))
{
    timer_->setObjectName(QStringLiteral("Timer1"));
    timer_->setInterval(kTickMs);
    connect(timer_, &QTimer::timeout, this, &StatusClock::tick);
}

void StatusClock::start()
{
    timer_->start();
}

void StatusClock::showFailure(const QString& line)
{
    failureShownAt_ = clock_.now();
    bar_->showMessage(line);
}

void StatusClock::tick()
{
    const QDateTime now = clock_.now();
    if (failureShownAt_) {
        // A clock set back counts as the failure's time being over.
        const bool stillShown = now >= *failureShownAt_ && now < failureShownAt_->addSecs(kFailureSeconds);
        if (stillShown)
            return;
        failureShownAt_.reset();
    }
    bar_->showMessage(statusClockText(now));
}

} // namespace brisklet
