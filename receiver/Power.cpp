#include "receiver/Power.h"

#include "receiver/ReceiverClient.h"

namespace brisklet {

void sendWakeup(ReceiverClient& receiver)
{
    receiver.FetchText(kWakeupPath);
}

void sendStandby(ReceiverClient& receiver)
{
    receiver.FetchText(kStandbyPath);
}

} // namespace brisklet
