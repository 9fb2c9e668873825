// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QLatin1String>
#include <QString>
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

// The table's code for the language an Enigma2 box names in a track description: "MPEG (German)",
// "Deutsch", "deu", "ger" all give "GER". A description that names no language of the table
// ("AC3 ()", "MPEG (Stereo)", "Dolby Digital 2.0") gives an empty text, which matches no slot.
QString languageCodeOf(const QString& description);

} // namespace brisklet
