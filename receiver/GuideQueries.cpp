// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver/GuideQueries.h"

#include "platform/Failure.h"
#include "platform/RequestChain.h"
#include "receiver/Receiver.h"

#include <QUrl>

namespace brisklet {

namespace {

// Both the bouquet list and one bouquet's entries come from the same page. Without a query it
// lists the bouquets; with sRef it lists the entries of the bouquet named by the reference.
const QString kBouquetsPath = QStringLiteral("/web/getservices");
const QString kServicesPath = QStringLiteral("/web/getservices?sRef=");
// The bRef pages take a bouquet reference and the sRef pages take a service reference. Each caller
// appends the value already encoded, which is why every prefix ends at '='.
const QString kNowPath = QStringLiteral("/web/epgnow?bRef=");
const QString kNextPath = QStringLiteral("/web/epgnext?bRef=");
const QString kNowNextPath = QStringLiteral("/web/epgnownext?bRef=");
const QString kSchedulePath = QStringLiteral("/web/epgservice?sRef=");
const QString kSearchPath = QStringLiteral("/web/epgsearch?search=");
// startRecord appends "&eventid=" and the encoded event id after the encoded service reference.
const QString kRecordPath = QStringLiteral("/web/timeraddbyeventid?sRef=");

// A value travels in a query, encoded once; the receiver decodes it.
QString encoded(const QString& value)
{
    // toPercentEncoding escapes ':', '&', '=' and '?' too, so a colon-separated reference cannot
    // split or extend the query. Its output is plain ASCII, which is why fromLatin1 is enough.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The bouquet of exactly that name, else the first whose name holds it, as the bouquet list
// finds a bouquet restored from the cache file.
QString bouquetNamed(const QList<Bouquet>& bouquets, const QString& name)
{
    // There are two passes, so an exact name anywhere beats a partial match earlier in the list.
    // With "Favourites (TV)" listed before "TV", the name "TV" gives the second bouquet. Entries
    // without a reference are skipped in both passes.
    for (const Bouquet& bouquet : bouquets)
        if (bouquet.name == name && !bouquet.reference.isEmpty())
            return bouquet.reference;
    for (const Bouquet& bouquet : bouquets)
        if (!name.isEmpty() && bouquet.name.contains(name) && !bouquet.reference.isEmpty())
            return bouquet.reference;
    // The null text tells startChannels that no bouquet was found, and it turns that into a
    // Failure.
    return {};
}

// Only the first entry listed for each service is kept. An entry without an event still claims its
// service's slot, so such a service maps to nothing rather than to a later event.
QHash<QString, std::optional<Event>> byService(const QList<enigma2::ServiceEvent>& events)
{
    QHash<QString, std::optional<Event>> found;
    for (const enigma2::ServiceEvent& entry : events)
        if (!found.contains(entry.serviceReference))
            found.insert(entry.serviceReference, entry.event);
    return found;
}

} // namespace

// Entries are matched by reference, not by position, so a list that interleaves services still
// pairs up. For example, A1, B1, A2, A3 gives now {A: A1, B: B1} and next {A: A2}. A3 is ignored,
// and B gets no next key at all.
NowNext nowNextOf(const QList<enigma2::ServiceEvent>& together)
{
    NowNext nowNext;
    for (const enigma2::ServiceEvent& entry : together) {
        if (!nowNext.now.contains(entry.serviceReference))
            nowNext.now.insert(entry.serviceReference, entry.event);
        else if (!nowNext.next.contains(entry.serviceReference))
            nowNext.next.insert(entry.serviceReference, entry.event);
    }
    return nowNext;
}

// Entries without an event are dropped. The others are kept in the order given.
QList<enigma2::ServiceEvent> eventsBetween(const QList<enigma2::ServiceEvent>& events, qint64 from, qint64 until)
{
    QList<enigma2::ServiceEvent> kept;
    for (const enigma2::ServiceEvent& entry : events) {
        if (!entry.event)
            continue;
        const qint64 start = *entry.event->start;
        // The test is a half-open overlap. With from 100 and until 200, an event starting at 50
        // that lasts 50 ends at 100 and is dropped. One starting at 199 is kept, and one starting
        // at 200 is dropped.
        if (start + *entry.event->duration > from && start < until)
            kept.append(entry);
    }
    return kept;
}

// Two steps run in one chain: the dialect check, then the /web/ request, added from the first
// step's callback through the raw pointer. Dropping the returned chain abandons whichever step is
// running.
std::unique_ptr<HttpRequest> GuideQueries::startRead(const QString& path,
                                                     std::function<void(const QByteArray&, const QString&)> read,
                                                     std::function<void(std::exception_ptr)> failed)
{
    auto chain = std::make_unique<RequestChain>();
    RequestChain* steps = chain.get();
    steps->follow(receiver_.startDialect([this, steps, path, read, failed](std::optional<Dialect> dialect,
                                                                        std::exception_ptr failure) {
        if (failure)
            return failed(failure);
        // Enigma1 fails with kNoBouquetGuide. startNowNext recognises that message so it does not
        // mistake such a box for one that merely lacks epgnownext.
        if (*dialect != Dialect::Enigma2)
            return failed(std::make_exception_ptr(Failure(kNoBouquetGuide)));
        // The settings are read only once the dialect is known. `what` is the full address the
        // readers put into their messages.
        const ConnectionSettings connection = receiver_.currentSettings();
        const QString what = QStringLiteral("http://") + connection.address + QLatin1Char(':') + connection.port + path;
        steps->follow(receiver_.startEnigma2(path, Inet::Inet1, [read, failed, what](HttpOutcome outcome) {
            if (outcome.failure)
                return failed(outcome.failure);
            // read reports a malformed body by throwing Failure. That Failure is handed to failed,
            // so the caller still hears exactly once.
            try {
                read(outcome.reply.body, what);
            } catch (const Failure&) {
                failed(std::current_exception());
            }
        }));
    }));
    return chain;
}

// With a reference this is one read. Without one, the bouquet list is read first, the bouquet is
// found by name, and then its entries are read, all in one chain. done gets the reference that was
// used, so a bouquet found by name comes back with its reference.
std::unique_ptr<HttpRequest> GuideQueries::startChannels(const GuideBouquet& bouquet, GuideDone<BouquetChannels> done)
{
    // On failure, done gets a default-constructed BouquetChannels together with the failure.
    const auto failed = [done](std::exception_ptr failure) { done({}, failure); };
    const auto channelsOf = [this, done, failed](const QString& reference) {
        return startRead(
            kServicesPath + encoded(reference),
            [done, reference](const QByteArray& body, const QString& what) {
                done({reference, enigma2::readServices(body, what)}, nullptr);
            },
            failed);
    };
    if (!bouquet.reference.isEmpty())
        return channelsOf(bouquet.reference);
    auto chain = std::make_unique<RequestChain>();
    RequestChain* steps = chain.get();
    steps->follow(startRead(
        kBouquetsPath,
        [steps, channelsOf, name = bouquet.name](const QByteArray& body, const QString& what) {
            const QString reference = bouquetNamed(enigma2::readBouquets(body, what).items, name);
            // This throw happens inside startRead's read callback, so it arrives through failed
            // like any other read failure.
            if (reference.isEmpty())
                throw Failure(QStringLiteral("The receiver lists no bouquet named \"%1\"").arg(name));
            // The entries read joins the same outer chain, so dropping the returned request
            // abandons it as well.
            steps->follow(channelsOf(reference));
        },
        failed));
    return chain;
}

std::unique_ptr<HttpRequest> GuideQueries::startNowNext(const QString& bouquetReference, GuideDone<NowNext> done)
{
    const ConnectionSettings connection = receiver_.currentSettings();
    const QString address = connection.address + QLatin1Char(':') + connection.port;
    // Whether epgnownext works is known for one address and port only. Any other box forgets the
    // answer and is asked again.
    if (address != nowNextAddress_) {
        nowNextAddress_ = address;
        hasNowNextTogether_.reset();
    }
    // The reference is encoded once and reused for all three pages.
    const QString bouquet = encoded(bouquetReference);
    const auto failed = [done](std::exception_ptr failure) { done({}, failure); };
    auto chain = std::make_unique<RequestChain>();
    RequestChain* steps = chain.get();
    // epgnow, then epgnext.
    const auto separately = [this, steps, bouquet, done, failed] {
        steps->follow(startRead(
            kNowPath + bouquet,
            [this, steps, bouquet, done, failed](const QByteArray& body, const QString& what) {
                NowNext nowNext;
                nowNext.now = byService(enigma2::readServiceEvents(body, what).items);
                steps->follow(startRead(
                    kNextPath + bouquet,
                    [done, nowNext](const QByteArray& nextBody, const QString& nextWhat) mutable {
                        nowNext.next = byService(enigma2::readServiceEvents(nextBody, nextWhat).items);
                        done(std::move(nowNext), nullptr);
                    },
                    failed));
            },
            failed));
    };
    // A box already known to lack epgnownext goes straight to the two separate reads.
    if (hasNowNextTogether_ == false) {
        separately();
        return chain;
    }
    // known is captured at this point. When the box is known to answer epgnownext, a failure there
    // is a real failure, not a missing page.
    const bool known = hasNowNextTogether_.has_value();
    steps->follow(startRead(
        kNowNextPath + bouquet,
        [this, done](const QByteArray& body, const QString& what) {
            NowNext nowNext = nowNextOf(enigma2::readServiceEvents(body, what).items);
            // The flag is set only after a reply has been read; a reply that throws leaves it
            // unknown.
            hasNowNextTogether_ = true;
            done(std::move(nowNext), nullptr);
        },
        [this, known, separately, failed](std::exception_ptr failure) {
            // Only some boxes know epgnownext; the others refuse it as an unknown page.
            if (known)
                return failed(failure);
            try {
                // The failure is rethrown to test its type. A cancellation and an Enigma1 box are
                // passed on as they are. Any other Failure is taken to mean the page is unknown.
                std::rethrow_exception(failure);
            } catch (const Cancelled&) {
                return failed(failure);
            } catch (const Failure& refused) {
                if (refused.message() == kNoBouquetGuide)
                    return failed(failure);
            }
            // Remembering false makes later calls to this address skip epgnownext. The fallback
            // then runs inside the same chain that was already returned.
            hasNowNextTogether_ = false;
            separately();
        }));
    return chain;
}

std::unique_ptr<HttpRequest> GuideQueries::startSchedule(const QString& serviceReference, qint64 from, qint64 until,
                                                         GuideDone<QList<enigma2::ServiceEvent>> done)
{
    // The box returns the service's whole schedule; eventsBetween narrows it here, keeping the
    // box's order.
    return startRead(
        kSchedulePath + encoded(serviceReference),
        [done, from, until](const QByteArray& body, const QString& what) {
            done(eventsBetween(enigma2::readServiceEvents(body, what).items, from, until), nullptr);
        },
        [done](std::exception_ptr failure) { done({}, failure); });
}

std::unique_ptr<HttpRequest> GuideQueries::startSearch(const QString& text, GuideDone<QList<enigma2::ServiceEvent>> done)
{
    // Entries without an event are dropped, and the box's order is kept.
    return startRead(
        kSearchPath + encoded(text),
        [done](const QByteArray& body, const QString& what) {
            QList<enigma2::ServiceEvent> hits;
            for (enigma2::ServiceEvent& entry : enigma2::readServiceEvents(body, what).items)
                if (entry.event)
                    hits.append(std::move(entry));
            done(std::move(hits), nullptr);
        },
        [done](std::exception_ptr failure) { done({}, failure); });
}

std::unique_ptr<HttpRequest> GuideQueries::startRecord(const QString& serviceReference, const QString& eventId,
                                                       GuideDone<enigma2::SimpleResult> done)
{
    // The reference and the event id are encoded separately, so neither can add a parameter of its
    // own.
    return startRead(
        kRecordPath + encoded(serviceReference) + QStringLiteral("&eventid=") + encoded(eventId),
        [done](const QByteArray& body, const QString& what) { done(enigma2::readSimpleResult(body, what), nullptr); },
        [done](std::exception_ptr failure) { done({}, failure); });
}

} // namespace brisklet
