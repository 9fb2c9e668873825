// SPDX-License-Identifier: GPL-2.0-or-later
// The guide and timer pages of an Enigma2 receiver: what is on now and next across a bouquet, a
// service's schedule, a search of the whole guide, a timer set from an event, the timer list.
// The guide is generated (GuideEvents) and follows the receiver's clock.

#include "sim/Enigma2.h"
#include "sim/GuideEvents.h"
#include "sim/ReceiverState.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>

namespace brisklet::sim {

namespace {

using e2xml::Fields;
using e2xml::escaped;

// Bits of the flags field, which is the second field of a reference. bouquetServices drops any
// reference entry that has either bit set. For example, "1:512:…" carries 512, and "1:832:…"
// carries 512, 256 and 64; "1:134:…" (128, 4 and 2) has neither and is kept.
constexpr int kMarkerFlag = 64;
constexpr int kHiddenFlag = 512;
// Cap on the records search returns. After it is reached, later matches are skipped, but the loops
// still run to the end.
constexpr std::size_t kMostHits = 500;

// A service of a bouquet that takes part in the guide: a channel, or an entry listed by its
// reference (an alternatives group), which has no guide data of its own.
struct GuideService {
    // For a channel this is enigma2Reference(channel); for a reference entry it is the entry's own
    // reference string.
    std::string reference;
    std::string name;
    // Null for reference entries. Otherwise it points into the channel vector given to
    // bouquetServices, so that vector must outlive the service.
    const Channel* channel = nullptr;
};

// atoi reads the decimal digits after the first colon and stops at the next colon, so "1:512:1:…"
// gives 512. A reference with no colon, or no digits there, gives 0.
int flagsOf(const std::string& reference)
{
    const std::size_t colon = reference.find(':');
    return colon == std::string::npos ? 0 : std::atoi(reference.c_str() + colon + 1);
}

// Collects the entries of every bouquet whose enigma2Reference equals bouquetReference, in entry
// order; an unknown reference gives an empty list. An entry with a channel index uses that
// channel's reference and name. Negative-index entries with an empty reference, such as {-1,
// "Norden"}, are skipped. Reference entries are kept only when flagsOf finds neither excluded bit.
std::vector<GuideService> bouquetServices(const std::vector<Bouquet>& bouquets, const std::vector<Channel>& channels,
                                          const std::string& bouquetReference)
{
    std::vector<GuideService> services;
    for (const Bouquet& bouquet : bouquets) {
        if (enigma2Reference(bouquet) != bouquetReference)
            continue;
        for (const BouquetEntry& entry : bouquet.entries) {
            if (entry.channel >= 0) {
                // at() throws std::out_of_range if a bouquet holds an index past the end of
                // channels.
                const Channel& channel = channels.at(static_cast<std::size_t>(entry.channel));
                services.push_back({enigma2Reference(channel), channel.name, &channel});
            } else if (!entry.reference.empty() && (flagsOf(entry.reference) & (kMarkerFlag | kHiddenFlag)) == 0) {
                services.push_back({entry.reference, entry.name, nullptr});
            }
        }
    }
    return services;
}

// Linear search comparing the computed enigma2Reference, not the stored field. It returns the
// first match, pointing into the given vector, or null.
const Channel* channelByReference(const std::vector<Channel>& channels, const std::string& reference)
{
    for (const Channel& channel : channels)
        if (enigma2Reference(channel) == reference)
            return &channel;
    return nullptr;
}

// Without an event, the id is always "None". Start and duration are "None" or "0", and the title
// and descriptions are "None" or "N/A", depending on shape.noEventIsNone. The current time and
// service fields are filled either way. Descriptions go through e2xml::description, but the title
// is only escaped.
Fields eventFields(const Enigma2Shape& shape, const GuideService& service, const GuideEvent* event, long long now)
{
    if (!event) {
        const std::string none = shape.noEventIsNone ? "None" : "0";
        const std::string noTitle = shape.noEventIsNone ? "None" : "N/A";
        return {{"e2eventid", "None"},
                {"e2eventstart", none},
                {"e2eventduration", none},
                {"e2eventcurrenttime", std::to_string(now)},
                {"e2eventtitle", noTitle},
                {"e2eventdescription", noTitle},
                {"e2eventdescriptionextended", noTitle},
                {"e2eventservicereference", escaped(service.reference)},
                {"e2eventservicename", escaped(service.name)}};
    }
    return {{"e2eventid", std::to_string(event->id)},
            {"e2eventstart", std::to_string(event->start)},
            {"e2eventduration", std::to_string(event->duration)},
            {"e2eventcurrenttime", std::to_string(now)},
            {"e2eventtitle", escaped(event->title)},
            {"e2eventdescription", e2xml::description(shape, event->description)},
            {"e2eventdescriptionextended", e2xml::description(shape, event->extended)},
            {"e2eventservicereference", escaped(service.reference)},
            {"e2eventservicename", escaped(service.name)}};
}

std::string eventList(const std::string& items)
{
    return e2xml::document("e2eventlist", items);
}

// For each service of the bouquet: its event now (which 0), the next one (1), or both.
std::string nowNextList(const Enigma2Shape& shape, const ReceiverState& state, const std::string& bouquet,
                        std::vector<std::size_t> which)
{
    // Read once so every record of one reply carries the same current time and the same event
    // window.
    const long long now = state.now();
    // Kept as a local copy because each GuideService.channel points into it for the whole loop.
    const std::vector<Channel> channels = state.channels();
    std::string items;
    for (const GuideService& service : bouquetServices(state.bouquets(), channels, bouquet)) {
        // Reference entries have no channel, so they get no events and fall to the no-event
        // record.
        const std::vector<GuideEvent> events = service.channel ? guideEvents(*service.channel, now) : std::vector<GuideEvent>{};
        for (const std::size_t index : which) {
            // guideEvents starts with the event still running at now, so index 0 is now and index
            // 1 is next. A missing index yields a null event.
            const GuideEvent* event = index < events.size() ? &events[index] : nullptr;
            // A service without guide data is listed once, with the "no event" values.
            if (!event && index > 0 && which.size() > 1)
                continue;
            // With {0, 1}, a service without events gives one no-event record, because index 1 is
            // skipped. With {1} alone (epgnext), the no-event record is still written, as the skip
            // needs more than one index.
            items += e2xml::record(shape, "e2event", eventFields(shape, service, event, now));
        }
    }
    return eventList(items);
}

// Lists a channel's events from the one running now to a day ahead. An unknown reference gives an
// empty event list. The reply echoes the reference as requested rather than recomputing it.
std::string schedule(const Enigma2Shape& shape, const ReceiverState& state, const std::string& reference)
{
    const long long now = state.now();
    const std::vector<Channel> channels = state.channels();
    std::string items;
    if (const Channel* channel = channelByReference(channels, reference)) {
        const GuideService service{reference, channel->name, channel};
        for (const GuideEvent& event : guideEvents(*channel, now))
            items += e2xml::record(shape, "e2event", eventFields(shape, service, &event, now));
    }
    return eventList(items);
}

std::string lowered(std::string text)
{
    // The unsigned char cast keeps bytes above 127 valid input to std::tolower. Folding is per
    // byte, so only single-byte letters change case.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Searches every channel's guide, not one bouquet, by case-folded substring of the event title
// only. An empty search text matches nothing, so the reply is an empty event list.
std::string search(const Enigma2Shape& shape, const ReceiverState& state, const std::string& text)
{
    const long long now = state.now();
    const std::string wanted = lowered(text);
    std::string items;
    std::size_t hits = 0;
    for (const Channel& channel : state.channels()) {
        const GuideService service{enigma2Reference(channel), channel.name, &channel};
        for (const GuideEvent& event : guideEvents(channel, now)) {
            // Order matters only for cost: an empty query skips every event before any title is
            // lowered.
            if (wanted.empty() || lowered(event.title).find(wanted) == std::string::npos || hits == kMostHits)
                continue;
            ++hits;
            items += e2xml::record(shape, "e2event", eventFields(shape, service, &event, now));
        }
    }
    return eventList(items);
}

// The event id is matched as the decimal text of event.id, so "0042" does not match 42. Only
// events in the current window (now to a day ahead) can be found. An unknown service or id gives
// "EventId not found".
std::string addTimer(const Enigma2Shape& shape, ReceiverState& state, const std::string& reference, const std::string& id)
{
    const std::vector<Channel> channels = state.channels();
    const Channel* channel = channelByReference(channels, reference);
    if (channel) {
        for (const GuideEvent& event : guideEvents(*channel, state.now())) {
            if (std::to_string(event.id) != id)
                continue;
            std::string conflict;
            // The timer covers exactly the event, from its start to start plus duration. On
            // overlap, ReceiverState fills conflict with the clashing timer's name, which ends the
            // message.
            if (!state.addTimer({reference, channel->name, event.id, event.title, event.description, event.start,
                                 event.start + event.duration},
                                conflict))
                return e2xml::simpleResult(shape, false, "Conflicting Timer(s) detected! " + conflict);
            return e2xml::simpleResult(shape, true, "Timer '" + event.title + "' added");
        }
    }
    return e2xml::simpleResult(shape, false, "EventId not found");
}

// Timers are listed in the order they were added. State, justplay, disabled, repeated and location
// are the same fixed values for every timer.
std::string timerList(const Enigma2Shape& shape, const ReceiverState& state)
{
    std::string items;
    for (const Timer& timer : state.timers()) {
        items += e2xml::record(shape, "e2timer",
                               {{"e2servicereference", escaped(timer.serviceReference)},
                                {"e2servicename", escaped(timer.serviceName)},
                                {"e2eit", std::to_string(timer.eventId)},
                                {"e2name", escaped(timer.name)},
                                {"e2description", escaped(timer.description)},
                                {"e2timebegin", std::to_string(timer.begin)},
                                {"e2timeend", std::to_string(timer.end)},
                                {"e2state", "0"},
                                {"e2justplay", "0"},
                                {"e2disabled", "0"},
                                {"e2repeated", "0"},
                                {"e2location", "/media/hdd/movie/"}});
    }
    return e2xml::document("e2timerlist", items);
}

} // namespace

// The handlers capture state and shape by reference, so both must outlive the server routes. The
// content type is copied as a pointer. /web/epgnownext exists only when shape.servesNowNext is
// set.
void addEpgRoutes(const e2xml::Route& route, ReceiverState& state, const Enigma2Shape& shape)
{
    const char* const type = shape.contentType;
    using Request = httplib::Request;
    using Response = httplib::Response;
    route("/web/epgnow", [&state, &shape, type](const Request& request, Response& response) {
        response.set_content(nowNextList(shape, state, e2xml::parameter(request, "bRef"), {0}), type);
    });
    route("/web/epgnext", [&state, &shape, type](const Request& request, Response& response) {
        response.set_content(nowNextList(shape, state, e2xml::parameter(request, "bRef"), {1}), type);
    });
    if (shape.servesNowNext) {
        route("/web/epgnownext", [&state, &shape, type](const Request& request, Response& response) {
            response.set_content(nowNextList(shape, state, e2xml::parameter(request, "bRef"), {0, 1}), type);
        });
    }
    route("/web/epgservice", [&state, &shape, type](const Request& request, Response& response) {
        response.set_content(schedule(shape, state, e2xml::parameter(request, "sRef")), type);
    });
    route("/web/epgsearch", [&state, &shape, type](const Request& request, Response& response) {
        response.set_content(search(shape, state, e2xml::parameter(request, "search")), type);
    });
    route("/web/timeraddbyeventid", [&state, &shape, type](const Request& request, Response& response) {
        response.set_content(
            addTimer(shape, state, e2xml::parameter(request, "sRef"), e2xml::parameter(request, "eventid")), type);
    });
    // Takes no parameters; the request is ignored.
    route("/web/timerlist", [&state, &shape, type](const Request&, Response& response) {
        response.set_content(timerList(shape, state), type);
    });
}

} // namespace brisklet::sim
