// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/Clock.h"

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
#include <functional>
#include <vector>

namespace brisklet::test {

// A clock whose time passes only when a test lets it: sleep() advances it at once, and
// runNextTimer() lets it pass up to the earliest timer. onSleep, when set, runs after each
// step, so a test can act at a chosen virtual moment.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(QDateTime start = QDateTime(QDate(2026, 12, 12), QTime(9, 5, 3)))
        : now_(std::move(start)) {}

    QDateTime now() const override { return now_; }
    void callAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> then) override
    {
        timers_.push_back({now_.addMSecs(delay.count()), context, context != nullptr, std::move(then)});
    }

    // Lets time pass in steps of 100 ms, as a wait checked ten times a second would, running the
    // event loop after each step, until the earliest timer is past its time; then calls it.
    // False when no timer is pending.
    bool runNextTimer()
    {
        while (!timers_.empty()) {
            const auto next = std::min_element(timers_.begin(), timers_.end(),
                                               [](const Timer& a, const Timer& b) { return a.due < b.due; });
            if (now_ > next->due) {
                Timer timer = std::move(*next);
                timers_.erase(next);
                if (!timer.hasContext || timer.context)
                    timer.then();
                return true;
            }
            sleep(std::chrono::milliseconds(100));
            QCoreApplication::processEvents();
        }
        return false;
    }
    bool hasTimers() const { return !timers_.empty(); }

    void sleep(std::chrono::milliseconds duration)
    {
        now_ = now_.addMSecs(duration.count());
        sleptMs += duration.count();
        if (onSleep)
            onSleep();
    }
    void advance(std::chrono::milliseconds duration) { now_ = now_.addMSecs(duration.count()); }

    qint64 sleptMs = 0;
    std::function<void()> onSleep;

private:
    struct Timer {
        QDateTime due;
        QPointer<QObject> context;
        bool hasContext;
        std::function<void()> then;
    };

    QDateTime now_;
    std::vector<Timer> timers_;
};

} // namespace brisklet::test
