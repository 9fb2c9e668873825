// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "receiver/Receiver.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace brisklet {

class Failure;

// The MAC address to keep from a /web/about reply, given the one kept now: the box's card
// address in its stored form when the reply names one that is valid, not a placeholder (all
// zeros) and differs from `kept`; nothing otherwise, a malformed reply included.
std::optional<QString> macToKeep(const QByteArray& aboutReply, const QString& kept);

// Learns the MAC address of the receiver in use, so it can be woken from deep standby later:
// once per connection, when the box has been found to be Enigma2, it asks /web/about and keeps
// what macToKeep() gives. A box that does not answer that question is no failure; a store that
// refuses the address is reported.
class MacLearner final : public QObject {
    Q_OBJECT
public:
    // The saved receiver in use now, with the MAC address kept for it; nothing when none is.
    struct InUse {
        QString name;
        QString mac;
    };
    struct Keeper {
        std::function<std::optional<InUse>()> inUse;
        std::function<void(const QString& name, const QString& mac)> keep; // throws Failure
    };

    MacLearner(Receiver& receiver, Keeper keeper, std::function<void(const Failure&)> report, QObject* parent = nullptr);

    // Connect to ReceiverSession::dialectFound.
    void dialectFound(Dialect dialect);

Q_SIGNALS:
    // A new address was kept for the receiver (tests and the Receivers window listen).
    void learnt(const QString& name, const QString& mac);

private:
    void answered(const QString& name, const QString& kept, const HttpOutcome& outcome);

    Receiver& receiver_;
    Keeper keeper_;
    std::function<void(const Failure&)> report_;
    std::unique_ptr<HttpRequest> asking_;
};

} // namespace brisklet
