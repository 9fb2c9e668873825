// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/StreamMonitor.h"

#include "platform/Failure.h"
#include "platform/HttpClient.h"
#include "platform/LogCategories.h"
#include "receiver/ReceiverSession.h"
#include "stream/AudioChoice.h"
#include "stream/CredentialPlaylist.h"
#include "stream/PlayerLauncher.h"
#include "stream/ProgramMap.h"

namespace brisklet {

namespace {
constexpr double kCycleSeconds = 10;
constexpr double kStopSettleSeconds = 1;
// After the program's own zap: looks every half second, for up to five seconds.
constexpr double kZapLookSeconds = 0.5;
constexpr int kZapLooks = 10;
}

std::shared_ptr<StreamMonitor> StreamMonitor::create(StreamMonitorHost& host, StreamRuns& runs, ReceiverSession& session,
                                                     PlayerLauncher& launcher, CredentialPlaylist* playlist,
                                                     FailureReport onFailure)
{
    std::shared_ptr<StreamMonitor> monitor(new StreamMonitor(host, runs, session, launcher, playlist, std::move(onFailure)));
    // Weak: a monitor that nothing waits for any more is gone, whatever was zapped.
    QObject::connect(&session, &ReceiverSession::zapped, monitor->zapListener_.get(),
                     [weak = std::weak_ptr<StreamMonitor>(monitor)] {
                         // After the action that zapped (its guide refresh, say) is over.
                         if (const std::shared_ptr<StreamMonitor> self = weak.lock())
                             self->host_.after(0, [self] { self->followZap(); });
                     });
    return monitor;
}

StreamMonitor::StreamMonitor(StreamMonitorHost& host, StreamRuns& runs, ReceiverSession& session, PlayerLauncher& launcher,
                             CredentialPlaylist* playlist, FailureReport onFailure)
    : host_(host), runs_(runs), session_(session), zapListener_(std::make_unique<QObject>()), launcher_(launcher),
      playlist_(playlist), onFailure_(std::move(onFailure))
{
}

void StreamMonitor::start()
{
    run_ = runs_.begin();
    look();
}

void StreamMonitor::followZap()
{
    if (!isRunning())
        return;
    qCDebug(followerLog) << "following the program's own zap";
    zapLooksLeft_ = kZapLooks;
    ++wait_; // the cycle's wait, or an earlier zap's, no longer acts
    lookForZap();
}

void StreamMonitor::schedule(double seconds, void (StreamMonitor::*step)())
{
    const quint64 wait = ++wait_;
    host_.after(seconds, [self = shared_from_this(), wait, step] {
        if (wait == self->wait_ && self->isRunning())
            ((*self).*step)();
    });
}

void StreamMonitor::askInTurn(Ask start)
{
    session_.enqueue({[self = shared_from_this(), start = std::move(start)](std::function<void()> over)
                          -> std::unique_ptr<HttpRequest> {
                          if (!self->isRunning()) { // superseded while it waited for its turn
                              over();
                              return nullptr;
                          }
                          return start(std::move(over));
                      },
                      [self = shared_from_this()](const Cancelled& cancelled) {
                          if (self->isRunning())
                              self->fail(std::make_exception_ptr(cancelled));
                      }});
}

void StreamMonitor::fail(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const NoAnswer&) {
        // Deep standby, or switched off: nothing to stop for. The player starts afresh once the
        // box answers, since whatever it played is gone.
        if (!std::exchange(unanswered_, true))
            host_.showStatus(host_.receiverName() + QStringLiteral(" does not answer"));
        qCDebug(followerLog) << "the receiver does not answer";
        lastStarted_ = {};
        schedule(kCycleSeconds, &StreamMonitor::look);
        return;
    } catch (...) {
    }
    failed_ = true;
    onFailure_(failureOf(failure));
}

void StreamMonitor::answered(quint64 wait, const std::exception_ptr& failure, const std::function<void()>& next)
{
    if (!isRunning() || wait != wait_)
        return;
    if (failure)
        return fail(failure);
    try {
        next();
    } catch (...) {
        fail(std::current_exception());
    }
}

void StreamMonitor::look()
{
    lookAndRestartOnChange(&StreamMonitor::lookedInCycle);
}

void StreamMonitor::lookedInCycle()
{
    schedule(kCycleSeconds, &StreamMonitor::look);
}

void StreamMonitor::lookForZap()
{
    lookAndRestartOnChange(&StreamMonitor::lookedForZap);
}

void StreamMonitor::lookedForZap()
{
    if (zapLooksLeft_-- > 0)
        schedule(kZapLookSeconds, &StreamMonitor::lookForZap);
    else
        schedule(kCycleSeconds, &StreamMonitor::look);
}

void StreamMonitor::lookAndRestartOnChange(void (StreamMonitor::*unchanged)())
{
    // A look overtaken meanwhile (a zap to follow began) leaves the decision to the newer one.
    askInTurn([this, unchanged, wait = wait_](std::function<void()> over) {
        return session_.startLook([self = shared_from_this(), unchanged, over, wait](const ProgramMap& map, std::exception_ptr failure) {
            over();
            self->answered(wait, failure, [&] {
                if (!self->restartOnChange(map))
                    ((*self).*unchanged)();
            });
        });
    });
}

bool StreamMonitor::restartOnChange(const ProgramMap& map)
{
    unanswered_ = false;
    qCDebug(followerLog).noquote() << "looked: service" << map.ServiceReference << "PMT" << map.PmtPid << "video"
                                   << map.VideoPid << "PCR" << map.PcrPid;
    if (map.State == Playback::Standby || map.State == Playback::Nothing) {
        // There is no stream to play, on any address; whatever plays now is left alone.
        host_.showStatus(map.State == Playback::Standby ? kReceiverInStandby : kReceiverPlaysNothing);
        qCDebug(followerLog) << (map.State == Playback::Standby ? "the receiver is in standby" : "the receiver plays nothing");
        lastStarted_ = {};
        return false;
    }
    // A change of audio alone keeps the running player: only these mark a new stream.
    const StreamIds ids{map.PmtPid, map.VideoPid, map.PcrPid, map.ServiceReference};
    if (ids == lastStarted_)
        return false;
    qCDebug(followerLog) << "the stream changed: stopping the player";
    launcher_.StopPlayers();
    toStart_ = map;
    schedule(kStopSettleSeconds, &StreamMonitor::startAfterSettling);
    return true;
}

void StreamMonitor::startAfterSettling()
{
    askInTurn([this, wait = wait_](std::function<void()> over) {
        return host_.startEPG([self = shared_from_this(), over, wait](std::exception_ptr failure) {
            over();
            self->answered(wait, failure, [&] { self->startPlayer(*self->toStart_); });
        });
    });
}

void StreamMonitor::startPlayer(const ProgramMap& map)
{
    lastStarted_ = {map.PmtPid, map.VideoPid, map.PcrPid, map.ServiceReference};
    const QString command = launcher_.FindPlayerCommand();
    const QString arguments = playerArguments(map);
    launcher_.StartPlayer(command, arguments, playlist_ ? playlist_->takeFile() : Descriptor());
    // The arguments are left out: with credentials typed into the address box they would hold them.
    qCDebug(followerLog).noquote() << "started the player on service" << map.ServiceReference << "PMT" << map.PmtPid;
    schedule(kCycleSeconds, &StreamMonitor::look);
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
    const ConnectionSettings connection = session_.currentSettings();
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
