// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver/ReceiverSession.h"

namespace brisklet {

ReceiverSession::ReceiverSession(ReceiverClient::SettingsSource settings, HttpClient& inet1, HttpClient& inet2,
                                 QObject* parent)
    : QObject(parent), client_(std::move(settings), inet1, inet2), receiver_(client_)
{
}

void ReceiverSession::zap(const QString& reference)
{
    receiver_.Zap(reference);
    const bool changed = currentService_ != reference;
    currentService_ = reference;
    Q_EMIT zapped(reference);
    if (changed)
        Q_EMIT stateChanged();
}

ProgramMap ReceiverSession::look()
{
    ProgramMap map = receiver_.currentProgram();
    const bool standby = map.State == Playback::Standby;
    // Enigma1's program map names no service: what the last zap set stays known.
    const QString service = map.ServiceReference.isEmpty() && map.State == Playback::ByPids ? currentService_
                                                                                            : map.ServiceReference;
    const bool changed = service != currentService_ || inStandby_ != standby;
    currentService_ = service;
    inStandby_ = standby;
    if (changed)
        Q_EMIT stateChanged();
    return map;
}

} // namespace brisklet
