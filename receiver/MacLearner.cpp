// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver/MacLearner.h"

#include "platform/Failure.h"
#include "platform/LogCategories.h"
#include "platform/MacAddress.h"
#include "receiver/Enigma2Reader.h"

#include <QTimer>

namespace brisklet {

namespace {

const QString kAboutPath = QStringLiteral("/web/about");

} // namespace

// A reply the reader cannot read counts as nothing to keep, not as a failure. Both addresses pass
// through usableMacAddress before they are compared. A kept address that is unusable compares as
// empty, so any usable reply replaces it.
std::optional<QString> macToKeep(const QByteArray& aboutReply, const QString& kept)
{
    std::optional<QString> mac;
    try {
        mac = usableMacAddress(enigma2::readLanMac(aboutReply, kAboutPath));
    } catch (const Failure&) {
        return std::nullopt;
    }
    if (!mac || *mac == usableMacAddress(kept).value_or(QString()))
        return std::nullopt;
    return mac;
}

MacLearner::MacLearner(Receiver& receiver, Keeper keeper, std::function<void(const Failure&)> report, QObject* parent)
    : QObject(parent), receiver_(receiver), keeper_(std::move(keeper)), report_(std::move(report))
{
}

void MacLearner::dialectFound(Dialect dialect)
{
    // Only Enigma2 boxes are asked, since /web/about is an Enigma2 page.
    if (dialect != Dialect::Enigma2)
        return;
    const std::optional<InUse> inUse = keeper_.inUse();
    if (!inUse)
        return;
    // Asked from the event loop's next turn: detection is still reporting when this is called.
    QTimer::singleShot(0, this, [this, name = inUse->name, kept = inUse->mac] {
        // Assigning to asking_ drops any earlier request that was still running, so at most one
        // question is pending.
        asking_ = receiver_.startEnigma2(kAboutPath, Inet::Inet1,
                                         [this, name, kept](HttpOutcome outcome) { answered(name, kept, outcome); });
    });
}

void MacLearner::answered(const QString& name, const QString& kept, const HttpOutcome& outcome)
{
    if (outcome.failure) {
        // Older boxes have no such page, and one that stopped answering says so elsewhere.
        qCDebug(receiverLog) << "no MAC address learnt for" << name;
        return;
    }
    const std::optional<QString> mac = macToKeep(outcome.reply.body, kept);
    if (!mac)
        return;
    // learnt is emitted only after keep returns. A refused store is reported and emits nothing.
    try {
        keeper_.keep(name, *mac);
        Q_EMIT learnt(name, *mac);
    } catch (const Failure& failure) {
        report_(failure);
    }
}

} // namespace brisklet
