// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/Delay.h"

#include "platform/Clock.h"

#include <QtGlobal>
#include <chrono>

namespace brisklet {

namespace {
constexpr std::chrono::milliseconds kSleepStep{100};
}

void Delay(Clock& clock, double seconds, const std::function<void()>& processEvents)
{
    // Rounded to whole milliseconds, e.g. 0.5 s gives 500 ms.
    const QDateTime deadline = clock.now().addMSecs(qRound64(seconds * 1000.0));
    // Loops while now equals the deadline, so it returns only once strictly past it.
    while (!(clock.now() > deadline)) {
        clock.sleep(kSleepStep);
        if (processEvents)
            processEvents();
    }
}

} // namespace brisklet
