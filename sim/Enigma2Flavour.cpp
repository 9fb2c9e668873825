// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/Enigma2Flavour.h"

#include <array>

namespace brisklet::sim {

namespace {

// Read from the templates and sources of each web interface.
constexpr const char* kXhtml = "application/xhtml+xml; charset=UTF-8";

// The order must follow Enigma2Flavour, since shapeOf and flavourNamed turn an enum value into an
// index and back. Designated initialisers must name the members in declaration order, and every
// flag left out stays false; e.g. only "openwebif-1.2" sets tabAfterStateText and
// escapesDescriptionsTwice.
constexpr std::array<Enigma2Shape, 4> kShapes{{
    {.name = "openwebif", .contentType = "text/xml", .webifVersion = "OWIF 1.5.2", .realm = "OpenWebif",
     .layout = XmlLayout::Template, .powerStateValue = "\n%s\t", .keepsEmphasis = true, .escapesCurrentNameTwice = true,
     .percentQuotesCurrentReference = true, .servesNowNext = true},
    {.name = "openwebif-1.2", .contentType = "text/xml", .webifVersion = "OWIF 1.2.5", .realm = "OpenWebif",
     .layout = XmlLayout::Template, .powerStateValue = "\n%s\t", .tabAfterStateText = true, .keepsEmphasis = true,
     .escapesCurrentNameTwice = true, .percentQuotesCurrentReference = true, .escapesDescriptionsTwice = true,
     .keepsGuideLineBreak = true, .servesNowNext = true},
    {.name = "dreamos", .contentType = kXhtml, .webifVersion = "1.9.1", .realm = "Enigma2 WebInterface",
     .layout = XmlLayout::OneLine, .powerStateValue = "%s", .listsHiddenEntries = true, .emptiesEverythingInStandby = true,
     .noEventIsNone = true, .keepsGuideLineBreak = true, .refusesZapInStandby = true, .wantsSession = true},
    {.name = "webif-2011", .contentType = kXhtml, .webifVersion = "1.6.8", .realm = "Enigma2 WebInterface",
     .layout = XmlLayout::StrayTabs, .powerStateValue = "%s\n\t", .listsHiddenEntries = true,
     .emptiesEverythingInStandby = true, .noEventIsNone = true, .keepsGuideLineBreak = true, .refusesZapInStandby = true},
}};

} // namespace

const Enigma2Shape& shapeOf(Enigma2Flavour flavour)
{
    // at throws std::out_of_range for a value beyond the four entries instead of reading past the
    // array.
    return kShapes.at(static_cast<std::size_t>(flavour));
}

std::optional<Enigma2Flavour> flavourNamed(const std::string& name)
{
    // Exact, case-sensitive match on the name: "dreamos" gives DreamOs, "DreamOS" gives nothing.
    for (std::size_t i = 0; i < kShapes.size(); ++i) {
        if (name == kShapes[i].name)
            return static_cast<Enigma2Flavour>(i);
    }
    return std::nullopt;
}

} // namespace brisklet::sim
