// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <optional>
#include <string>

namespace brisklet::sim {

// The four kinds of Enigma2 web interface in use, which answer the same requests in different
// shapes: current OpenWebif, OpenWebif 1.2.x, the DreamOS WebInterface with its default
// protections, and the WebInterface as of 2011.
enum class Enigma2Flavour { OpenWebif, OpenWebif12, DreamOs, WebIf2011 };

// How the item elements of a reply are laid out.
enum class XmlLayout {
    Template,   // "\t<e2service>\n\t\t<e2servicename>…</e2servicename>\n\t</e2service>\n"
    OneLine,    // "\n\t<e2service><e2servicename>…</e2servicename></e2service>\n\t"
    StrayTabs,  // the template's lines with tabs left before their line ends
};

// What sets a flavour's replies apart.
struct Enigma2Shape {
    const char* name;            // as --flavour takes it
    const char* contentType;
    const char* webifVersion;    // <e2webifversion> of /web/deviceinfo
    const char* realm;           // of the 401 challenge
    XmlLayout layout;
    const char* powerStateValue; // <e2instandby> around "true" or "false": "%s" stands for it
    bool tabAfterStateText = false;      // "</e2statetext>\t"
    bool listsHiddenEntries = false;     // 1:512: and 1:832: entries in getservices
    bool keepsEmphasis = false;          // U+0086/U+0087 around a name's short form in getservices
    bool escapesCurrentNameTwice = false;
    bool percentQuotesCurrentReference = false; // '%' written as "%25" in getcurrent
    bool emptiesEverythingInStandby = false;    // getcurrent in standby: every value empty (else PIDs "0")
    bool noEventIsNone = false;          // epgservicenow without EPG: start, duration and title "None" (else 0, 0, "N/A")
    bool escapesDescriptionsTwice = false;
    bool keepsGuideLineBreak = false;    // U+008A in descriptions (else written as a line feed)
    bool refusesZapInStandby = false;    // "Cannot zap while device is in Standby"
    bool wantsSession = false;           // 412 without sessionid, 405 for a GET with parameters to commands
    bool servesNowNext = false;          // /web/epgnownext (OpenWebif's); the others answer 404
};

const Enigma2Shape& shapeOf(Enigma2Flavour flavour);
std::optional<Enigma2Flavour> flavourNamed(const std::string& name);

} // namespace brisklet::sim
