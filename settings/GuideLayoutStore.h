// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QList>
#include <QSize>
#include <optional>

namespace brisklet {

class Registry;

// How the user left the guide window: its size and where its splitter stood (the heights of
// the channel table and the schedule). Kept in the user's store as "guideSize" ("900x640") and
// "guideSplit" ("380,220").
struct GuideLayout {
    std::optional<QSize> size;
    QList<int> split; // empty when none is stored
};

// What is stored and readable; a value missing, unreadable or out of bounds is left out.
GuideLayout readGuideLayout(const Registry& registry);
// Throws Failure when a value cannot be written.
void writeGuideLayout(Registry& registry, const GuideLayout& layout);

} // namespace brisklet
