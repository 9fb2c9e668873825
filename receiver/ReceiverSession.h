// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "receiver/Receiver.h"
#include "receiver/ReceiverClient.h"

#include <QObject>
#include <QString>
#include <optional>

namespace brisklet {

// The one connection to the receiver that every window and the stream follower share: the
// connection settings in use (read from their source at each request), the receiver's dialect,
// and what the receiver was last known to do. Whoever changes what the receiver plays does it
// here, so every listener hears of it.
class ReceiverSession final : public QObject {
    Q_OBJECT
public:
    ReceiverSession(ReceiverClient::SettingsSource settings, HttpClient& inet1, HttpClient& inet2,
                    QObject* parent = nullptr);

    // Every request in the receiver's own dialect. Throws Failure, as Receiver does.
    Receiver& receiver() { return receiver_; }
    ConnectionSettings currentSettings() const { return client_.currentSettings(); }

    // Switches the receiver to the service and says so (zapped). Throws Failure.
    void zap(const QString& reference);
    // What the receiver plays now; the known state follows it. Throws Failure.
    ProgramMap look();

    // What the receiver was last known to play (the last zap sent or the last look); empty
    // when not known. On Enigma1 a look tells no service, only a zap does.
    QString currentService() const { return currentService_; }
    // Whether the last look found the receiver in standby; nothing before any look.
    std::optional<bool> inStandby() const { return inStandby_; }

Q_SIGNALS:
    // The program switched the receiver to `reference` (any window may have asked).
    void zapped(const QString& reference);
    // The known state changed: another service, or into or out of standby.
    void stateChanged();

private:
    ReceiverClient client_;
    Receiver receiver_;
    QString currentService_;
    std::optional<bool> inStandby_;
};

} // namespace brisklet
