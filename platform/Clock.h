// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDateTime>
#include <chrono>
#include <functional>

class QObject;

namespace brisklet {

// The current date and time, and timers on the event loop. Tests use a virtual clock whose
// timers advance its time at once.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Calls `then` once from the event loop when `delay` has passed, unless `context` is gone
    // by then. Returns at once.
    virtual void callAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> then) = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    void callAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> then) override;
};

} // namespace brisklet
