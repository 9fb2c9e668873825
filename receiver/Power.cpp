// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver/Power.h"

#include "receiver/Receiver.h"

namespace brisklet {

// Both functions only forward to the Receiver's own power methods.
void sendWakeup(Receiver& receiver)
{
    receiver.Wakeup();
}

void sendStandby(Receiver& receiver)
{
    receiver.Standby();
}

} // namespace brisklet
