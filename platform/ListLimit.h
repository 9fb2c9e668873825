// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QtGlobal>

namespace brisklet {

// The most items a list of the window holds. A reply or cache file with more lines gives the
// first this many; the window says how many it left out.
inline constexpr qsizetype kMaxListItems = 100'000;

} // namespace brisklet
