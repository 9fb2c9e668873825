// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Clock.h"

#include <QTimer>

namespace brisklet {

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

void SystemClock::callAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> then)
{
    // With a context object, Qt drops the call if that object is destroyed before the delay ends
    // and runs `then` in that object's thread; without one, the call always comes.
    if (context)
        QTimer::singleShot(delay, context, std::move(then));
    else
        QTimer::singleShot(delay, std::move(then));
}

} // namespace brisklet
