// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/ProgramMap.h"

#include "platform/TextCodec.h"
#include "receiver/Receiver.h"
#include "receiver/ReceiverClient.h"

namespace brisklet {

QString FetchProgramMap(ReceiverClient& client)
{
    // A failing fetch throws out of here before decodeText runs.
    return decodeText(client.FetchBytes(kProgramMapPath));
}

} // namespace brisklet
