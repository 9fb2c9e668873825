// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/ProgramMap.h"

#include "platform/TextCodec.h"
#include "receiver/Receiver.h"

namespace brisklet {

QString FetchProgramMap(ReceiverClient& client)
{
    return decodeText(client.FetchBytes(kProgramMapPath));
}

ProgramMap FetchCurrentProgramMap(Receiver& receiver)
{
    return receiver.currentProgram();
}

} // namespace brisklet
