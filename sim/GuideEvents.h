// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

namespace brisklet::sim {

struct Channel;

struct GuideEvent {
    int id = 0;
    long long start = 0;    // Unix seconds
    long long duration = 0; // seconds
    std::string title;
    std::string description;
    std::string extended; // lines separated by U+008A
};

// A channel's guide from the event running at `now` to 24 hours ahead, the same whenever asked
// (events lie on a grid fixed in time, so ids and times stay put as the clock moves on). Titles
// and descriptions hold '&', '<', umlauts and U+008A line breaks. None for a channel without
// guide data (no current event).
std::vector<GuideEvent> guideEvents(const Channel& channel, long long now);

} // namespace brisklet::sim
