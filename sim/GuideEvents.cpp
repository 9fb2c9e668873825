// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/GuideEvents.h"

#include "sim/ReceiverState.h"

#include <array>

namespace brisklet::sim {

namespace {

// Seconds per day; event start times are counted from multiples of it (midnight UTC).
constexpr long long kDay = 24 * 3600;
constexpr long long kMinute = 60;
const char* const kLineBreak = "\xc2\x8a"; // U+008A

// Cycled per event, with the starting position shifted by serviceId, so channels differ. A
// positive guideEventMinutes replaces the cycle with one fixed length.
constexpr std::array<int, 8> kLengths{30, 45, 60, 90, 15, 25, 50, 120}; // minutes
const std::array<const char*, 8> kTitles{"Tagesschau", "Tom & Jerry", "Wetter <live>", "Bergdoktor: Überraschung",
                                         "Sport & Spiel", "Nachrichten", "Spielfilm: Der Leuchtturm",
                                         "Grüße aus Österreich"};

} // namespace

std::vector<GuideEvent> guideEvents(const Channel& channel, long long now)
{
    std::vector<GuideEvent> events;
    if (!channel.currentEvent)
        return events;
    // From the start of the day before, so the event running now is always among them.
    long long start = (now / kDay - 1) * kDay;
    const std::size_t offset = channel.serviceId % kLengths.size();
    // Events are laid end to end from start. Only those ending after now are kept, and the loop
    // stops once an event would begin at or after now + kDay.
    for (std::size_t n = 0; start < now + kDay; ++n) {
        const long long minutes =
            channel.guideEventMinutes > 0 ? channel.guideEventMinutes : kLengths[(n + offset) % kLengths.size()];
        const long long duration = minutes * kMinute;
        if (start + duration > now) {
            // The title depends on the start minute plus serviceId, so the same slot on two
            // channels can differ.
            const std::size_t pick = static_cast<std::size_t>(start / kMinute + channel.serviceId) % kTitles.size();
            GuideEvent event;
            // Ids run from 1 to 65000 and repeat every 65000 minutes. For example, start = 0 gives
            // id 1, and start = 3600 gives 61.
            event.id = static_cast<int>((start / kMinute) % 65000) + 1;
            event.start = start;
            event.duration = duration;
            event.title = kTitles[pick];
            event.description = "Folge " + std::to_string(n % 100 + 1) + " auf " + channel.name;
            event.extended = std::string("Mit Anna & Ben.") + kLineBreak + "Regie: Jörg <Weiß>" + kLineBreak
                + "Länge: " + std::to_string(minutes) + " Minuten";
            events.push_back(std::move(event));
        }
        start += duration;
    }
    return events;
}

} // namespace brisklet::sim
