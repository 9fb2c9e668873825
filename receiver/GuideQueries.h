// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// What the guide window asks an Enigma2 receiver: a bouquet's channels, what is on now and next
// on each, one channel's schedule, a search of the whole guide, and a timer for an event. Each
// request runs on the event loop and reports once through its callback, from the event loop;
// dropping the returned request abandons it unheard. Replies are read by the Enigma2 reader.

#include "platform/HttpClient.h"
#include "receiver/Enigma2Reader.h"
#include "receiver/Model.h"

#include <QHash>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace brisklet {

class Receiver;

// What a guide is opened for: a bouquet listed with its reference, or one known by its name
// alone (restored from the bouquet cache file), found again in the box's list by that name.
struct GuideBouquet {
    QString name;
    QString reference; // null: find it by name
    friend bool operator==(const GuideBouquet&, const GuideBouquet&) = default;
};

// What is on each service of a bouquet, by service reference: the running event and the one
// after it; nothing where the box has no guide data.
struct NowNext {
    QHash<QString, std::optional<Event>> now;
    QHash<QString, std::optional<Event>> next;
};

// A bouquet's entries, with the reference the box lists the bouquet by.
struct BouquetChannels {
    QString reference;
    ItemList<Service> channels;
};

inline const QString kNoBouquetGuide = QStringLiteral("This receiver offers no guide for a whole bouquet");

// A callback gets the value, or the failure (Failure, Cancelled) and a default value.
template <typename Value>
using GuideDone = std::function<void(Value, std::exception_ptr)>;

class GuideQueries {
public:
    explicit GuideQueries(Receiver& receiver) : receiver_(receiver) {}

    // The bouquet's entries in its order, markers included, hidden ones left out.
    std::unique_ptr<HttpRequest> startChannels(const GuideBouquet& bouquet, GuideDone<BouquetChannels> done);
    // epgnownext where the box has it, else epgnow and epgnext. A box that lacks epgnownext is
    // remembered, so it is asked for it once.
    std::unique_ptr<HttpRequest> startNowNext(const QString& bouquetReference, GuideDone<NowNext> done);
    // The service's events that end after `from` and start before `until`, in the box's order.
    std::unique_ptr<HttpRequest> startSchedule(const QString& serviceReference, qint64 from, qint64 until,
                                               GuideDone<QList<enigma2::ServiceEvent>> done);
    // Every event whose title (or, as the box decides, text) holds `text`.
    std::unique_ptr<HttpRequest> startSearch(const QString& text, GuideDone<QList<enigma2::ServiceEvent>> done);
    // A recording timer for the event.
    std::unique_ptr<HttpRequest> startRecord(const QString& serviceReference, const QString& eventId,
                                             GuideDone<enigma2::SimpleResult> done);

private:
    // One /web/ request once the receiver is known to speak /web/ (an Enigma1 receiver fails
    // with kNoBouquetGuide); `read` turns the body into the callback's value or throws Failure.
    std::unique_ptr<HttpRequest> startRead(const QString& path, std::function<void(const QByteArray&, const QString&)> read,
                                           std::function<void(std::exception_ptr)> failed);

    Receiver& receiver_;
    std::optional<bool> hasNowNextTogether_;
    QString nowNextAddress_; // where hasNowNextTogether_ was learnt
};

// Entries of an event list grouped by service: the first event of each service is its now,
// the second its next.
NowNext nowNextOf(const QList<enigma2::ServiceEvent>& together);

// The events of `events` that end after `from` and start before `until`.
QList<enigma2::ServiceEvent> eventsBetween(const QList<enigma2::ServiceEvent>& events, qint64 from, qint64 until);

} // namespace brisklet
