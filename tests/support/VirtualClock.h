// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/Clock.h"

#include <functional>

namespace brisklet::test {

// A clock whose sleep advances its time at once. onSleep, when set, runs after each
// step, so a test can act at a chosen virtual moment.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(QDateTime start = QDateTime(QDate(2026, 12, 12), QTime(9, 5, 3)))
        : now_(std::move(start)) {}

    QDateTime now() const override { return now_; }
    void sleep(std::chrono::milliseconds duration) override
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
    QDateTime now_;
};

} // namespace brisklet::test
