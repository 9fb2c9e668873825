// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Clock.h"

#include <thread>

namespace brisklet {

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

void SystemClock::sleep(std::chrono::milliseconds duration)
{
    std::this_thread::sleep_for(duration);
}

} // namespace brisklet
