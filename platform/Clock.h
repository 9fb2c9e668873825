// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDateTime>
#include <chrono>

namespace brisklet {

// The current date and time, and a blocking sleep. Tests use a virtual clock whose
// sleep advances its time at once.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    virtual void sleep(std::chrono::milliseconds duration) = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    void sleep(std::chrono::milliseconds duration) override;
};

} // namespace brisklet
