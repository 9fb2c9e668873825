// SPDX-License-Identifier: GPL-2.0-or-later
// /web/epgservicenow and the other event lists: texts bounded, times usable without overflow.
#include "fuzz/Enigma2Fuzz.h"
#include "receiver/Epg.h"

#include <QTimeZone>

using namespace brisklet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A Failure is a normal refusal here, so only a failed FUZZ_CHECK or a crash counts as a
    // finding.
    readOrRefuse([&] {
        const ItemList<Event> events = enigma2::readEvents(fuzzBytes(data, size), kFuzzWhat);
        FUZZ_CHECK(events.items.size() <= kMaxListItems);
        for (const Event& event : events.items) {
            FUZZ_CHECK(event.title.size() <= enigma2::kMaxNameChars);
            FUZZ_CHECK(event.shortDescription.size() <= enigma2::kMaxTextChars);
            FUZZ_CHECK(event.longDescription.size() <= enigma2::kMaxTextChars);
            // Both start and duration may be absent. When present, they must not be negative.
            FUZZ_CHECK(!event.start || *event.start >= 0);
            FUZZ_CHECK(!event.duration || *event.duration >= 0);
            // The result is dropped. The call only has to get through without a crash, with UTC so
            // the local time zone plays no part.
            eventGuideText(QStringLiteral("Das Erste"), event, QTimeZone::utc());
        }
    });
    return 0;
}
