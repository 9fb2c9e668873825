// SPDX-License-Identifier: GPL-2.0-or-later
// A getPMT reply, as the stream monitor reads it: whatever it holds, the player's command line
// keeps its arguments: no reply adds, drops or merges one.
#include "fuzz/FuzzTarget.h"
#include "platform/ProcessStarter.h"
#include "platform/TextCodec.h"
#include "stream/PlayerCommand.h"
#include "stream/ProgramMap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const brisklet::ProgramMap map = brisklet::ParseProgramMap(brisklet::decodeText(fuzzBytes(data, size)));
    for (const QString* pid : {&map.PmtPid, &map.VideoPid, &map.AudioPid1, &map.AudioPid2, &map.PcrPid})
        FUZZ_CHECK(pid->size() <= 4);
    const QString line = brisklet::ComposePlayerCommandLine(
        QStringLiteral("vlc"), brisklet::BuildPlayerArguments(map, QStringLiteral("192.168.0.5"), 0));
    // vlc, --no-qt-recentplay, the stream address, --audio-track, 0
    FUZZ_CHECK(brisklet::splitCommandLine(line).size() == 5);
    return 0;
}
