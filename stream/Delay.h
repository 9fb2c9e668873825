// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>

namespace brisklet {

class Clock;

// Waits `seconds` on `clock`, sleeping in steps of 100 ms and calling processEvents after
// each step, until the clock has passed the deadline: at least the given time, at most one
// step more. The window passes its pending-event processing, so every other handler keeps
// working (and may start a new stream monitor) while a monitor waits here.
void Delay(Clock& clock, double seconds, const std::function<void()>& processEvents);

} // namespace brisklet
