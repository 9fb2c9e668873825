#include "stream/StreamMonitor.h"

#include "stream/AudioChoice.h"
#include "stream/PlayerLauncher.h"
#include "stream/ProgramMap.h"

namespace brisklet {

namespace {
constexpr double kCycleSeconds = 10;
constexpr double kStopSettleSeconds = 1;
}

StreamMonitor::StreamMonitor(StreamMonitorHost& host, StreamRuns& runs, ReceiverClient& receiver,
                             PlayerLauncher& launcher)
    : host_(host), runs_(runs), receiver_(receiver), launcher_(launcher)
{
}

void StreamMonitor::run()
{
    const quint64 run = runs_.begin();
    StreamIds lastStarted; // empty at first, so three empty PIDs start nothing
    for (;;) {
        const ProgramMap map = ParseProgramMap(FetchProgramMap(receiver_));
        // A change of audio alone keeps the running player: only these three mark a new stream.
        const StreamIds ids{map.PmtPid, map.VideoPid, map.PcrPid};
        if (ids != lastStarted && !restartPlayer(map, lastStarted, run))
            return;
        host_.Delay(kCycleSeconds);
        if (!runs_.isLatest(run))
            return;
    }
}

bool StreamMonitor::restartPlayer(const ProgramMap& map, StreamIds& lastStarted, quint64 run)
{
    launcher_.StopPlayers();
    host_.Delay(kStopSettleSeconds);
    if (!runs_.isLatest(run))
        return false;
    host_.EPG();
    // The guide's standby warning waits for the user, and a new monitor may start meanwhile.
    if (!runs_.isLatest(run))
        return false;
    lastStarted = {map.PmtPid, map.VideoPid, map.PcrPid};
    const QString command = launcher_.FindPlayerCommand();
    launcher_.StartPlayer(command, playerArguments(map));
    return true;
}

QString StreamMonitor::playerArguments(const ProgramMap& map) const
{
    const int audioChannel = map.HasSecondAudio ? ChooseAudioChannel(map, host_.audioLanguageSlots()) : 0;
    const QString arguments = BuildPlayerArguments(map, host_.receiverAddress(), audioChannel);
    if (!host_.transcodeTicked())
        return arguments;
    return arguments + QLatin1Char(' ') + BuildTranscodeChain(host_.transcodeOptions());
}

} // namespace brisklet
