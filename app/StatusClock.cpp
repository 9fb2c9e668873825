// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/StatusClock.h"

#include "platform/Clock.h"

#include <QStatusBar>
#include <QTimer>

namespace brisklet {

namespace {

// The mark after the hours in the locale's short time format: ":" in most locales, "." in
// Finnish or Danish. A format that puts a word or a blank there falls back to ":".
QChar timeSeparator(const QLocale& locale)
{
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    qsizetype i = 0;
    while (i < format.size() && format[i] != QLatin1Char('h') && format[i] != QLatin1Char('H'))
        ++i;
    while (i < format.size() && (format[i] == QLatin1Char('h') || format[i] == QLatin1Char('H')))
        ++i;
    if (i < format.size() && format[i].isPunct() && format[i] != QLatin1Char('\''))
        return format[i];
    return QLatin1Char(':');
}

} // namespace

QString statusClockText(const QDateTime& now, const QLocale& locale)
{
    const QString format = QStringLiteral("HH%1mm%1ss").arg(timeSeparator(locale));
    return now.time().toString(format) + QStringLiteral("      Created by Quenby");
}

QString statusWaitingText(const QDateTime& now, const QString& address, const QLocale& locale)
{
    const QString clock = statusClockText(now, locale);
    return clock.first(clock.indexOf(QLatin1Char(' '))) + QStringLiteral("      Waiting for %1 (Esc cancels)").arg(address);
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
    failureLine_ = line;
    bar_->showMessage(line);
}

void StatusClock::showWaiting(const QString& address)
{
    waitingFor_ = address;
    if (!progress_.isEmpty())
        return; // says more than the address does
    if (!waitingFor_.isEmpty())
        bar_->showMessage(statusWaitingText(clock_.now(), waitingFor_));
    else if (failureShownAt_)
        bar_->showMessage(failureLine_);
    else
        tick();
}

void StatusClock::showProgress(const QString& line)
{
    progress_ = line;
    tick();
}

void StatusClock::tick()
{
    const QDateTime now = clock_.now();
    if (!progress_.isEmpty()) {
        bar_->showMessage(progress_);
        return;
    }
    if (!waitingFor_.isEmpty()) {
        bar_->showMessage(statusWaitingText(now, waitingFor_));
        return;
    }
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
