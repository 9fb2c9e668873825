// SPDX-License-Identifier: GPL-2.0-or-later
// /web/epgnow, epgnext, epgnownext, epgservice and epgsearch: the guide window's event lists,
// with the service of each event; texts bounded, times usable, a service without guide data
// without an event.
#include "fuzz/Enigma2Fuzz.h"
#include "receiver/GuideQueries.h"

using namespace brisklet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    readOrRefuse([&] {
        const ItemList<enigma2::ServiceEvent> events = enigma2::readServiceEvents(fuzzBytes(data, size), kFuzzWhat);
        FUZZ_CHECK(events.items.size() <= kMaxListItems);
        for (const enigma2::ServiceEvent& entry : events.items) {
            checkName(entry.serviceName);
            FUZZ_CHECK(entry.serviceReference.size() <= enigma2::kMaxNameChars);
            if (!entry.event)
                continue;
            const Event& event = *entry.event;
            FUZZ_CHECK(event.start && *event.start > 0 && event.duration && *event.duration >= 0);
            FUZZ_CHECK(event.title.size() <= enigma2::kMaxNameChars);
            FUZZ_CHECK(event.longDescription.size() <= enigma2::kMaxTextChars);
        }
        const NowNext nowNext = nowNextOf(events.items);
        FUZZ_CHECK(nowNext.now.size() <= events.items.size());
        const QList<enigma2::ServiceEvent> day = eventsBetween(events.items, 1'797'000'000, 1'797'086'400);
        FUZZ_CHECK(day.size() <= events.items.size());
    });
    return 0;
}
