// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "stream/ProgramMap.h"

#include <QLatin1String>
#include <array>

namespace brisklet {

struct LanguageCode {
    int index;           // position in the language dialog's lists and the stored "lang" values
    QLatin1String code;  // compared with the receiver's codes
    QLatin1String name;  // shown in the language dialog
};

inline constexpr std::array<LanguageCode, 9> LanguageCodeTable{{
    {0, QLatin1String("ENG"), QLatin1String("English")},
    {1, QLatin1String("FRA"), QLatin1String("French")},
    {2, QLatin1String("SPA"), QLatin1String("Spanish")},
    {3, QLatin1String("NOR"), QLatin1String("Norwegian")},
    {4, QLatin1String("SWE"), QLatin1String("Swedish")},
    {5, QLatin1String("DAN"), QLatin1String("Danish")},
    {6, QLatin1String("ITA"), QLatin1String("Italian")},
    {7, QLatin1String("POL"), QLatin1String("Polish")},
    {8, QLatin1String("GER"), QLatin1String("German")},
}};

// The audio stream to play, 0 or 1, by the four preference slots (slot 0 most wanted),
// each a LanguageCodeTable index or -1 for none; any other value counts as none.
int ChooseAudioChannel(const ProgramMap& map, const std::array<int, 4>& slots);

} // namespace brisklet
