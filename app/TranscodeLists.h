// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QStringList>
#include <array>

namespace brisklet {

// Entries of one drop-down list of the Transcode panel and the row selected at start-up.
// The entries are the player's own names and go to it unchanged, letter case included.
struct OptionList {
    QStringList entries;
    int initialRow;
};

// Combo1(0) to Combo1(6): encapsulation, video codec, video bit rate, scale, audio codec,
// audio bit rate, channels.
const std::array<OptionList, 7>& transcodeOptionLists();

// Combo2: the output method.
const OptionList& outputMethodList();

} // namespace brisklet
