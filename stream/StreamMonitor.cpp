// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/StreamMonitor.h"

#include "platform/Failure.h"
#include "platform/LogCategories.h"
#include "receiver/Receiver.h"
#include "stream/AudioChoice.h"
#include "stream/CredentialPlaylist.h"
#include "stream/PlayerLauncher.h"
#include "stream/ProgramMap.h"

namespace brisklet {

namespace {
constexpr double kCycleSeconds = 10;
constexpr double kStopSettleSeconds = 1;
}

StreamMonitor::StreamMonitor(StreamMonitorHost& host, StreamRuns& runs, Receiver& receiver,
                             PlayerLauncher& launcher, CredentialPlaylist* playlist)
    : host_(host), runs_(runs), receiver_(receiver), launcher_(launcher), playlist_(playlist)
{
}

void StreamMonitor::run()
{
    const quint64 run = runs_.begin();
    StreamIds lastStarted; // empty at first, so three empty PIDs start nothing
    for (;;) {
        const ProgramMap map = FetchCurrentProgramMap(receiver_);
        qCDebug(followerLog).noquote() << "looked: service" << map.ServiceReference << "PMT" << map.PmtPid << "video"
                                       << map.VideoPid << "PCR" << map.PcrPid;
        if (map.State == Playback::Standby || map.State == Playback::Nothing) {
            // There is no stream to play, on any address; whatever plays now is left alone.
            host_.showStatus(map.State == Playback::Standby ? kReceiverInStandby : kReceiverPlaysNothing);
            qCDebug(followerLog) << (map.State == Playback::Standby ? "the receiver is in standby" : "the receiver plays nothing");
            lastStarted = {};
        } else {
            // A change of audio alone keeps the running player: only these mark a new stream.
            const StreamIds ids{map.PmtPid, map.VideoPid, map.PcrPid, map.ServiceReference};
            if (ids != lastStarted && !restartPlayer(map, lastStarted, run))
                return;
        }
        host_.Delay(kCycleSeconds);
        if (!runs_.isLatest(run))
            return;
    }
}

bool StreamMonitor::restartPlayer(const ProgramMap& map, StreamIds& lastStarted, quint64 run)
{
    qCDebug(followerLog) << "the stream changed: stopping the player";
    launcher_.StopPlayers();
    host_.Delay(kStopSettleSeconds);
    if (!runs_.isLatest(run))
        return false;
    host_.EPG();
    // The guide's standby warning waits for the user, and a new monitor may start meanwhile.
    if (!runs_.isLatest(run))
        return false;
    lastStarted = {map.PmtPid, map.VideoPid, map.PcrPid, map.ServiceReference};
    const QString command = launcher_.FindPlayerCommand();
    const QString arguments = playerArguments(map);
    launcher_.StartPlayer(command, arguments, playlist_ ? playlist_->takeFile() : Descriptor());
    // The arguments are left out: with credentials typed into the address box they would hold them.
    qCDebug(followerLog).noquote() << "started the player on service" << map.ServiceReference << "PMT" << map.PmtPid;
    return true;
}

QString StreamMonitor::playerArguments(const ProgramMap& map) const
{
    int audioChannel = 0;
    if (map.HasSecondAudio) {
        const std::array<int, 4> slots = host_.audioLanguageSlots();
        audioChannel = map.State == Playback::ByPids ? ChooseAudioChannel(map, slots) : ChooseAudioTrack(map.AudioStreams, slots);
    }
    const QString arguments = streamArguments(map, audioChannel);
    if (!host_.transcodeTicked())
        return arguments;
    return arguments + QLatin1Char(' ') + BuildTranscodeChain(host_.transcodeOptions());
}

QString StreamMonitor::streamArguments(const ProgramMap& map, int audioChannel) const
{
    const ConnectionSettings connection = receiver_.currentSettings();
    // An IPTV service plays from its own address, which carries no credentials of the box.
    if (map.ServiceReference.isEmpty() || !map.StreamUrl.isEmpty() || !connection.authTicked)
        return BuildPlayerArguments(map, host_.receiverAddress(), audioChannel);
    // The stream asks for the same credentials as the web interface; on the command line the
    // password would be readable by every account, in a private playlist it is not.
    if (!playlist_)
        throw Failure(QStringLiteral("No private playlist to hand the stream's credentials to the player"));
    const QString url = BuildStreamUrl(map, host_.receiverAddress(), connection.user, connection.password);
    return QLatin1Char('"') + playlist_->write(url) + QLatin1Char('"') + AudioTrackOption(map, audioChannel);
}

} // namespace brisklet
