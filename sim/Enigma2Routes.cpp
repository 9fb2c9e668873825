// SPDX-License-Identifier: GPL-2.0-or-later
// The /web/ interface of Enigma2 receivers, in the shapes each kind of web interface gives
// (Enigma2Flavour): layout, content type, markers, hidden entries, emphasis characters in service
// names, names escaped twice in getcurrent, standby and "no EPG" values, descriptions escaped
// twice, and the DreamOS protection rules (405 for a GET with parameters to a command, 412
// without a session id).

#include "sim/Enigma2.h"
#include "sim/ReceiverState.h"
#include "sim/Routes.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <utility>

namespace brisklet::sim {

namespace {

// Starts every XML reply; the root element follows on the next line.
const char* const kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
// The one session id accepted: /web/session hands it out, and refusedByProtection compares the
// sessionid parameter with it exactly.
const char* const kSessionId = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
// Each of these three characters is written as its two UTF-8 bytes.
const char* const kEmphasisOn = "\xc2\x86";  // U+0086
const char* const kEmphasisOff = "\xc2\x87"; // U+0087
const char* const kGuideLineBreak = "\xc2\x8a"; // U+008A
// Base of every event time in nowEvent: an "HH:MM" line becomes this value plus the hours and
// minutes in seconds.
constexpr long long kGuideDay = 1797033600; // the day the simulated guide covers, 00:00 UTC
// Flag field of every other marker reference channelList builds; the markers in between use 320.
constexpr int kMarkerFlag = 64;
// The bit serviceFlags is tested for to decide whether a listed entry is hidden.
constexpr int kHiddenFlag = 512;

using Fields = std::vector<std::pair<std::string, std::string>>; // tag, text already escaped

// Unlike the admin pages' escaping, this one also escapes the apostrophe.
std::string escapeXml(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

// "a%3Ab+c" as "a:b c".
std::string formDecoded(const std::string& text)
{
    // '+' becomes a space and '%' with two hex digits after it becomes that byte; a '%' without
    // them is kept, so "50%+off" becomes "50% off".
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))
                   && std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The parameters of the address, and after them those of a POST's form-encoded body.
std::vector<std::pair<std::string, std::string>> parameters(const httplib::Request& request)
{
    // httplib's params already hold the address's query. The body is parsed only for a POST whose
    // Content-Type starts with the form type, so "…; charset=UTF-8" still counts; address
    // parameters come first.
    std::vector<std::pair<std::string, std::string>> all(request.params.begin(), request.params.end());
    if (request.method != "POST" || request.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) != 0)
        return all;
    std::size_t start = 0;
    while (start < request.body.size()) {
        // Pairs are split on '&', and empty pairs from "a=1&&b=2" are skipped; a pair without '='
        // gets an empty value. Key and value are decoded separately, so a "%3D" in a value does
        // not split it.
        std::size_t end = request.body.find('&', start);
        if (end == std::string::npos)
            end = request.body.size();
        const std::string pair = request.body.substr(start, end - start);
        if (!pair.empty()) {
            const std::size_t equals = pair.find('=');
            all.emplace_back(formDecoded(pair.substr(0, equals)),
                             equals == std::string::npos ? std::string() : formDecoded(pair.substr(equals + 1)));
        }
        start = end + 1;
    }
    return all;
}

// The first match wins, so a name given both in the address and in the body takes the address's
// value; an absent name and an empty value both give "".
std::string parameter(const httplib::Request& request, const std::string& name)
{
    for (const auto& [key, value] : parameters(request)) {
        if (key == name)
            return value;
    }
    return {};
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    // The search resumes after the inserted text, so a replacement that contains `from` is not
    // replaced again: "%" to "%25" turns "a%b" into "a%25b" once.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// One item element (a service, an event, a track) with its fields, laid out as the flavour does.
std::string record(const Enigma2Shape& shape, const std::string& tag, const Fields& fields, int depth = 1)
{
    // depth sets the tabs before the item in Template and StrayTabs; OneLine ignores it. Field
    // texts are inserted as they are, so callers escape them.
    const std::string indent(static_cast<std::size_t>(depth), '\t');
    std::string out;
    switch (shape.layout) {
    case XmlLayout::Template:
        out = indent + "<" + tag + ">\n";
        for (const auto& [field, text] : fields)
            out += indent + "\t<" + field + ">" + text + "</" + field + ">\n";
        return out + indent + "</" + tag + ">\n";
    case XmlLayout::OneLine:
        out = "\n\t<" + tag + ">";
        for (const auto& [field, text] : fields)
            out += "<" + field + ">" + text + "</" + field + ">";
        return out + "</" + tag + ">\n\t";
    case XmlLayout::StrayTabs:
        out = indent + "<" + tag + ">\n";
        for (const auto& [field, text] : fields)
            out += indent + "\t<" + field + ">" + text + "</" + field + ">\t\n";
        return out + indent + "</" + tag + ">\t\n";
    }
    // Reached only for a layout value outside the three cases, and then gives an empty string.
    return out;
}

std::string document(const std::string& root, const std::string& content)
{
    // The content goes between the root tags unchanged, so each item must bring its own line ends.
    return std::string(kXmlHead) + "<" + root + ">\n" + content + "</" + root + ">\n";
}

int serviceFlags(const std::string& reference)
{
    const std::size_t first = reference.find(':');
    // Reads the number after the first colon: "1:512:0:…" gives 512 and "1:64:…" gives 64. Without
    // a colon, or with no digits there, it gives 0.
    return first == std::string::npos ? 0 : std::atoi(reference.c_str() + first + 1);
}

bool isIptv(const Channel& channel)
{
    return !channel.iptvPath.empty();
}

// The short name of a service is marked with the emphasis characters around its first word.
std::string emphasised(const std::string& name)
{
    // "News 24 HD" gives U+0086 "News" U+0087 " 24 HD"; a name without a blank is wrapped whole.
    const std::size_t blank = name.find(' ');
    if (blank == std::string::npos)
        return kEmphasisOn + name + kEmphasisOff;
    return kEmphasisOn + name.substr(0, blank) + kEmphasisOff + name.substr(blank);
}

std::string languageName(const std::string& code)
{
    // Any code not named here, the empty one included, is shown as it is.
    if (code == "deu") return "German";
    if (code == "eng") return "English";
    if (code == "fra") return "French";
    if (code == "ita") return "Italian";
    if (code == "nor") return "Norwegian";
    return code;
}

std::string codecName(int streamType)
{
    if (streamType == kAc3Audio)
        return "AC3";
    // Stream type 3 gives "MPEG-1", and any other type that is not AC3 gives "MPEG".
    return streamType == 3 ? "MPEG-1" : "MPEG";
}

const Channel* channelByReference(const std::vector<Channel>& channels, const std::string& reference)
{
    for (const Channel& channel : channels) {
        // Compares the capitalised form enigma2Reference writes with the reference as requested,
        // so a reference sent in lower case matches no channel. The pointer is into `channels` and
        // is valid only while that vector lives.
        if (enigma2Reference(channel) == reference)
            return &channel;
    }
    return nullptr;
}

// The bouquet entry listed with this reference that is no channel of its own (an alternatives group).
std::optional<BouquetEntry> listedEntry(const ReceiverState& state, const std::string& reference)
{
    // Bouquets are searched in order, and the first entry with this reference is returned by
    // value; entries without a reference (markers and channels by index) are passed over.
    for (const Bouquet& bouquet : state.bouquets()) {
        for (const BouquetEntry& entry : bouquet.entries) {
            if (!entry.reference.empty() && entry.reference == reference)
                return entry;
        }
    }
    return std::nullopt;
}

std::string serviceEntry(const Enigma2Shape& shape, const std::string& reference, const std::string& name)
{
    // Reference and name are escaped here, so callers pass raw text.
    return record(shape, "e2service", {{"e2servicereference", escapeXml(reference)}, {"e2servicename", escapeXml(name)}});
}

std::string bouquetList(const Enigma2Shape& shape, const ReceiverState& state)
{
    std::string items;
    for (const Bouquet& bouquet : state.bouquets())
        items += serviceEntry(shape, enigma2Reference(bouquet), bouquet.name);
    return document("e2servicelist", items);
}

std::string channelEntry(const Enigma2Shape& shape, const Channel& channel)
{
    // Only names from the broadcast carry the emphasis characters; an IPTV name is the bouquet's.
    const bool emphasis = shape.keepsEmphasis && !isIptv(channel);
    return serviceEntry(shape, enigma2Reference(channel), emphasis ? emphasised(channel.name) : channel.name);
}

// Markers alternate between plain (1:64:) and numbered (1:320:). Hidden entries (flag 512) are
// listed or left out as the flavour does.
std::string channelList(const Enigma2Shape& shape, const Bouquet& bouquet, const std::vector<Channel>& channels)
{
    std::string items;
    int markers = 0;
    for (const BouquetEntry& entry : bouquet.entries) {
        // An entry is one of three kinds: a channel by index into channels, a listed service by
        // reference (kept or dropped by its flags), or a marker when it has neither. at throws for
        // an index outside channels.
        if (entry.channel >= 0) {
            items += channelEntry(shape, channels.at(static_cast<std::size_t>(entry.channel)));
        } else if (!entry.reference.empty()) {
            // E.g. "1:832:…" has the 512 bit (832 = 512 + 320), so flavours without
            // listsHiddenEntries drop it, while "1:320:…" stays.
            if (shape.listsHiddenEntries || (serviceFlags(entry.reference) & kHiddenFlag) == 0)
                items += serviceEntry(shape, entry.reference, entry.name);
        } else {
            // markers is counted up before to_string reads it, once per bouquet: the first marker
            // is "1:64:1:0:0:0:0:0:0:0::Name", the second "1:320:2:…", the third "1:64:3:…".
            const std::string flags = markers++ % 2 == 0 ? std::to_string(kMarkerFlag) : "320";
            items += serviceEntry(shape, "1:" + flags + ":" + std::to_string(markers) + ":0:0:0:0:0:0:0::" + entry.marker,
                                  entry.marker);
        }
    }
    return document("e2servicelist", items);
}

std::string alternativesList(const Enigma2Shape& shape, const BouquetEntry& group, const std::vector<Channel>& channels)
{
    std::string items;
    // Members are indices into channels, listed in the group's order; at throws for one outside
    // it.
    for (const int member : group.members)
        items += channelEntry(shape, channels.at(static_cast<std::size_t>(member)));
    return document("e2servicelist", items);
}

std::string simpleResult(const Enigma2Shape& shape, bool state, const std::string& text)
{
    // The text is escaped here. With tabAfterStateText one tab sits between </e2statetext> and the
    // line end.
    return std::string(kXmlHead) + "<e2simplexmlresult>\n\t<e2state>" + (state ? "True" : "False") + "</e2state>\n"
        + "\t<e2statetext>" + escapeXml(text) + "</e2statetext>" + (shape.tabAfterStateText ? "\t" : "") + "\n"
        + "</e2simplexmlresult>\n";
}

std::string powerState(const Enigma2Shape& shape, bool standby)
{
    // E.g. "\n%s\t" in standby gives "<e2instandby>\ntrue\t</e2instandby>", while "%s" gives just
    // "true".
    const std::string value = replaced(shape.powerStateValue, "%s", standby ? "true" : "false");
    return std::string(kXmlHead) + "<e2powerstate>\n\t<e2instandby>" + value + "</e2instandby>\n</e2powerstate>\n";
}

std::string pid(std::uint16_t value, bool available)
{
    // A PID of 0 counts as absent: "N/A" when it is 0 or not available, else the PID in decimal.
    return available && value != 0 ? std::to_string(value) : "N/A";
}

// Times are in seconds on the same scale as kGuideDay; the id is the channel's serviceId.
struct Event {
    int id = 0;
    long long start = 0;
    long long duration = 0;
    std::string title;
    std::string description;
    std::string extended; // lines separated by U+008A
};

// "20:15 Tagesschau\n20:30 Bergwetter": the first line is the event, the next line's time its end.
std::optional<Event> nowEvent(const Channel& channel)
{
    // Without event text there is no event, and callers write the "no EPG" values.
    if (!channel.currentEvent)
        return std::nullopt;
    std::istringstream lines(*channel.currentEvent);
    std::string first;
    std::getline(lines, first);
    // A line counts as timed when it has at least six characters, its third is ':' and its first a
    // digit, e.g. "20:15 X"; the title is everything from offset 6 on.
    const auto clockAt = [](const std::string& line) -> std::optional<long long> {
        if (line.size() < 6 || line[2] != ':' || !std::isdigit(static_cast<unsigned char>(line[0])))
            return std::nullopt;
        return kGuideDay + std::stoll(line.substr(0, 2)) * 3600 + std::stoll(line.substr(3, 2)) * 60;
    };
    Event event;
    event.id = channel.serviceId;
    const std::optional<long long> start = clockAt(first);
    // A first line without a time starts at 20:00 of the guide day, and the whole line is the
    // title.
    event.start = start.value_or(kGuideDay + 20 * 3600);
    event.title = start ? first.substr(6) : first;
    event.duration = 45 * 60;
    std::string rest;
    // Only the line right after the first can set the end: "20:15 Tagesschau\n20:30 Bergwetter"
    // gives start kGuideDay + 72900, duration 900 and rest "Then: 20:30 Bergwetter". Otherwise the
    // duration stays 2700. Every later line joins rest after a U+008A.
    for (std::string line; std::getline(lines, line);) {
        if (const std::optional<long long> next = clockAt(line); next && rest.empty())
            event.duration = *next - event.start;
        rest += (rest.empty() ? "" : kGuideLineBreak) + ("Then: " + line);
    }
    event.description = channel.shortDescription;
    // A long description replaces the guide's following lines, with its line feeds turned into
    // U+008A.
    event.extended = channel.longDescription.empty() ? rest : replaced(channel.longDescription, "\n", kGuideLineBreak);
    return event;
}

// A description as the flavour writes it: with U+008A or a line feed, escaped once or twice.
std::string descriptionText(const Enigma2Shape& shape, const std::string& text)
{
    // Line breaks are converted before escaping, which never touches them. Escaping twice turns
    // "&" into "&amp;amp;".
    const std::string lines = shape.keepsGuideLineBreak ? text : replaced(text, kGuideLineBreak, "\n");
    return shape.escapesDescriptionsTwice ? escapeXml(escapeXml(lines)) : escapeXml(lines);
}

Fields eventFields(const Enigma2Shape& shape, const std::string& reference, const std::string& name,
                   const std::optional<Event>& event)
{
    // Without an event there is no e2eventcurrenttime field, and e2eventid is "None" in every
    // flavour.
    if (!event) {
        const std::string none = shape.noEventIsNone ? "None" : "0";
        const std::string noTitle = shape.noEventIsNone ? "None" : "N/A";
        return {{"e2eventid", "None"},           {"e2eventstart", none},
                {"e2eventduration", none},       {"e2eventtitle", noTitle},
                {"e2eventdescription", noTitle}, {"e2eventdescriptionextended", noTitle},
                {"e2eventservicereference", escapeXml(reference)}, {"e2eventservicename", escapeXml(name)}};
    }
    return {{"e2eventid", std::to_string(event->id)},
            {"e2eventstart", std::to_string(event->start)},
            {"e2eventduration", std::to_string(event->duration)},
            {"e2eventcurrenttime", std::to_string(event->start + 60)},
            {"e2eventtitle", escapeXml(event->title)},
            {"e2eventdescription", descriptionText(shape, event->description)},
            {"e2eventdescriptionextended", descriptionText(shape, event->extended)},
            {"e2eventservicereference", escapeXml(reference)},
            {"e2eventservicename", escapeXml(name)}};
}

// The service shown now. In standby OpenWebif writes an empty reference and name and PIDs of 0,
// the other interfaces leave every value empty.
Fields currentServiceFields(const Enigma2Shape& shape, const ReceiverState& state)
{
    // lastChannel is read even in standby but is used only outside it.
    const Channel channel = state.lastChannel();
    if (state.inStandby()) {
        Fields fields{{"e2servicereference", ""}, {"e2servicename", ""}, {"e2providername", ""}, {"e2videowidth", "N/A"},
                      {"e2videoheight", "N/A"}, {"e2iswidescreen", "N/A"}, {"e2apid", "0"}, {"e2vpid", "0"},
                      {"e2pcrpid", "0"}, {"e2pmtpid", "0"}, {"e2txtpid", "N/A"}, {"e2tsid", "0"}, {"e2onid", "0"},
                      {"e2sid", "0"}};
        // For flavours with this flag, every field stays in the reply with an empty value.
        if (shape.emptiesEverythingInStandby) {
            for (auto& field : fields)
                field.second.clear();
        }
        return fields;
    }
    std::string reference = enigma2Reference(channel);
    // The percent quoting comes before the XML escaping below, so "%" ends as "%25" and is not
    // escaped further.
    if (shape.percentQuotesCurrentReference)
        reference = replaced(reference, "%", "%25");
    // The OpenWebif template escapes the name once more after the name was escaped already.
    const std::string name = shape.escapesCurrentNameTwice ? escapeXml(escapeXml(channel.name)) : escapeXml(channel.name);
    // An IPTV service plays through the media player: the box knows none of its PIDs.
    const bool dvb = !isIptv(channel);
    return {{"e2servicereference", escapeXml(reference)},
            {"e2servicename", name},
            {"e2providername", escapeXml(channel.provider)},
            {"e2videowidth", dvb && channel.videoPid ? "1280" : "N/A"},
            {"e2videoheight", dvb && channel.videoPid ? "720" : "N/A"},
            {"e2iswidescreen", dvb && channel.videoPid ? "1" : "N/A"},
            {"e2apid", channel.audio.empty() ? "N/A" : pid(channel.audio.front().pid, dvb)},
            {"e2vpid", pid(channel.videoPid, dvb)},
            {"e2pcrpid", pid(channel.pcrPid, dvb)},
            {"e2pmtpid", pid(channel.pmtPid, dvb)},
            {"e2txtpid", "N/A"},
            {"e2tsid", dvb ? "1" : "N/A"},
            {"e2onid", dvb ? "1" : "N/A"},
            {"e2sid", pid(channel.serviceId, dvb)}};
}

std::string currentService(const Enigma2Shape& shape, const ReceiverState& state)
{
    const Channel channel = state.lastChannel();
    Fields event;
    // Outside standby the event comes from nowEvent on the channel; in standby it is the no-event
    // record with an empty reference and name.
    if (!state.inStandby()) {
        event = eventFields(shape, enigma2Reference(channel), channel.name, nowEvent(channel));
    } else {
        event = eventFields(shape, "", "", std::nullopt);
        if (shape.emptiesEverythingInStandby) {
            for (auto& field : event)
                field.second.clear();
        }
    }
    // The event record goes at depth 2 so that it sits inside e2eventlist, whose tags are written
    // here with one tab.
    return document("e2currentserviceinformation", record(shape, "e2service", currentServiceFields(shape, state))
                                                       + "\t<e2eventlist>\n" + record(shape, "e2event", event, 2)
                                                       + "\t</e2eventlist>\n");
}

std::string audioTracks(const Enigma2Shape& shape, const ReceiverState& state)
{
    std::string items;
    if (const std::optional<Channel> channel = state.currentChannel()) {
        // Tracks are numbered by position, and only the first is marked active. The description is
        // componentText when set, else e.g. "AC3 (German)" from the stream type and language.
        for (std::size_t i = 0; i < channel->audio.size(); ++i) {
            const AudioStream& audio = channel->audio[i];
            items += record(shape, "e2audiotrack",
                            {{"e2audiotrackdescription",
                              escapeXml(audio.componentText.empty()
                                            ? codecName(audio.streamType) + " (" + languageName(audio.language) + ")"
                                            : audio.componentText)},
                             {"e2audiotrackid", std::to_string(i)},
                             {"e2audiotrackpid", std::to_string(audio.pid)},
                             {"e2audiotrackactive", i == 0 ? "True" : "False"}});
        }
    }
    return document("e2audiotracklist", items);
}

std::string nowEventList(const Enigma2Shape& shape, const ReceiverState& state, const std::string& reference)
{
    std::string items;
    const std::vector<Channel> channels = state.channels();
    // An unknown reference gives an empty e2eventlist.
    if (const Channel* channel = channelByReference(channels, reference))
        items = record(shape, "e2event", eventFields(shape, enigma2Reference(*channel), channel->name, nowEvent(*channel)));
    return document("e2eventlist", items);
}

std::string deviceInfo(const Enigma2Shape& shape)
{
    // Every value is fixed except webifVersion, which comes from the flavour.
    return std::string(kXmlHead) + "<e2deviceinfo>\n\t<e2enigmaversion>2026-11-30</e2enigmaversion>\n"
        + "\t<e2imageversion>9.1</e2imageversion>\n\t<e2webifversion>" + shape.webifVersion + "</e2webifversion>\n"
        + "\t<e2fpversion>None</e2fpversion>\n\t<e2devicename>brisklet-sim</e2devicename>\n</e2deviceinfo>\n";
}

std::string zap(const Enigma2Shape& shape, ReceiverState& state, const std::string& reference)
{
    // Standby is checked first, so with refusesZapInStandby even an unknown reference gets this
    // message in standby.
    if (shape.refusesZapInStandby && state.inStandby())
        return simpleResult(shape, false, "Cannot zap while device is in Standby");
    const std::vector<Channel> channels = state.channels();
    std::string target;
    // A channel is zapped by its stored reference, not by the capitalised one. An alternatives
    // group is zapped by its first member, and a group without members gives no target.
    if (const Channel* channel = channelByReference(channels, reference))
        target = channel->reference;
    else if (const std::optional<BouquetEntry> group = listedEntry(state, reference); group && !group->members.empty())
        target = channels.at(static_cast<std::size_t>(group->members.front())).reference; // the box picks the member
    if (target.empty() || !state.zapTo(target))
        return simpleResult(shape, false, "Active service not changed");
    // The reply echoes the requested reference, so for a group it names the group and not the
    // member.
    return simpleResult(shape, true, "Active service is now '" + reference + "'");
}

} // namespace

std::string enigma2Reference(const Channel& channel)
{
    // The receiver writes the ten numeric fields in capitals; a path and a name stay as they are.
    std::string reference = channel.reference;
    // Capitals run only up to the tenth colon: "1:0:1:6dca:44d:1:c00000:0:0:0:" becomes
    // "1:0:1:6DCA:44D:1:C00000:0:0:0:", and anything after it is kept.
    int fields = 0;
    for (char& c : reference) {
        if (c == ':' && ++fields == 10)
            break;
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return reference;
}

std::string enigma2Reference(const Bouquet& bouquet)
{
    // "4097:7:0:33fc5:..." names the bouquet file "userbouquet.33fc5.tv".
    std::string id = bouquet.reference;
    // The first three fields are dropped, then the rest is cut at the next colon; for
    // "4097:7:0:33fc5:…" the id is "33fc5".
    for (int field = 0; field < 3; ++field)
        id.erase(0, id.find(':') + 1);
    id.erase(id.find(':'));
    return "1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet." + id + ".tv\" ORDER BY bouquet";
}

std::optional<Channel> channelForStreamTarget(const ReceiverState& state, const std::string& target)
{
    const std::vector<Channel> channels = state.channels();
    // An IPTV service's own address, which plays whatever the box does.
    for (const Channel& channel : channels) {
        // IPTV paths are compared first, undecoded and without a standby check.
        if (isIptv(channel) && target == channel.iptvPath)
            return channel;
    }
    std::string reference;
    // Only %XX sequences are decoded, and '+' stays as it is: "/1%3A0%3A1%3A…" gives "1:0:1:…".
    for (std::size_t i = 1; i < target.size(); ++i) { // the path less its "/", decoded
        if (target[i] == '%' && i + 2 < target.size() && std::isxdigit(static_cast<unsigned char>(target[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(target[i + 2]))) {
            reference += static_cast<char>(std::stoi(target.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            reference += target[i];
        }
    }
    // The streaming port streams broadcast services only, not an IPTV service's address.
    const Channel* channel = channelByReference(channels, reference);
    // The match goes through channelByReference, so only capitalised references find a channel.
    if (channel && !isIptv(*channel) && !state.inStandby())
        return *channel;
    return std::nullopt;
}

void addEnigma2Routes(httplib::Server& server, ReceiverState& state, const Enigma2Shape& shape, bool protection)
{
    // The protection is checked here rather than before routing: a POST's body, which may carry
    // the session id, is read only once a route takes the request.
    const auto route = [&server, &shape, protection](const std::string& path, httplib::Server::Handler handler) {
        // The guard and every handler below hold references to shape and state, so both must
        // outlive the server.
        const auto guarded = [&shape, protection, handler](const httplib::Request& request, httplib::Response& response) {
            if (!protection || !refusedByProtection(request, response, shape))
                handler(request, response);
        };
        // Every page answers GET and POST alike; only refusedByProtection tells the two apart.
        server.Get(path, guarded);
        server.Post(path, guarded);
    };
    const bool servesSession = protection;
    const char* const type = shape.contentType;
    route("/web/deviceinfo", [&shape, type](const httplib::Request&, httplib::Response& response) {
        response.set_content(deviceInfo(shape), type);
    });
    // Without protection /web/session is never registered, so it answers like an unknown page.
    if (servesSession) {
        route("/web/session", [type](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(kXmlHead) + "<e2sessionid>" + kSessionId + "</e2sessionid>\n", type);
        });
    }
    route("/web/getservices", [&state, &shape, type](const httplib::Request& request, httplib::Response& response) {
        // No sRef gives the bouquet list; a bouquet's reference gives its channels; an
        // alternatives group with members gives those members; anything else gives an empty list.
        const std::string reference = parameter(request, "sRef");
        if (reference.empty()) {
            response.set_content(bouquetList(shape, state), type);
            return;
        }
        for (const Bouquet& bouquet : state.bouquets()) {
            if (enigma2Reference(bouquet) == reference) {
                response.set_content(channelList(shape, bouquet, state.channels()), type);
                return;
            }
        }
        if (const std::optional<BouquetEntry> group = listedEntry(state, reference); group && !group->members.empty()) {
            response.set_content(alternativesList(shape, *group, state.channels()), type);
            return;
        }
        response.set_content(document("e2servicelist", ""), type);
    });
    route("/web/zap", [&state, &shape, type](const httplib::Request& request, httplib::Response& response) {
        response.set_content(zap(shape, state, parameter(request, "sRef")), type);
    });
    route("/web/powerstate", [&state, &shape, type](const httplib::Request& request, httplib::Response& response) {
        const std::string newState = parameter(request, "newstate");
        // 4 wakes the box, 5 puts it in standby and 0 toggles; any other value, the empty one
        // included, only reports. The reply always shows the state after the change.
        if (newState == "4")
            state.setStandby(false);
        else if (newState == "5")
            state.setStandby(true);
        else if (newState == "0")
            state.setStandby(!state.inStandby());
        response.set_content(powerState(shape, state.inStandby()), type);
    });
    route("/web/getcurrent", [&state, &shape, type](const httplib::Request&, httplib::Response& response) {
        response.set_content(currentService(shape, state), type);
    });
    route("/web/getaudiotracks", [&state, &shape, type](const httplib::Request&, httplib::Response& response) {
        response.set_content(audioTracks(shape, state), type);
    });
    // The guide and timer pages are registered through the same route, so the same protection
    // guards them.
    addEpgRoutes(route, state, shape);
    route("/web/epgservicenow", [&state, &shape, type](const httplib::Request& request, httplib::Response& response) {
        response.set_content(nowEventList(shape, state, parameter(request, "sRef")), type);
    });
}

// Checked before any page: a /web/ request without the session id is refused with 412, a GET
// with parameters to a command with 405. The DreamOS rules count the session id as a parameter
// and take getaudiotracks for a command; the milder rules do neither.
bool refusedByProtection(const httplib::Request& request, httplib::Response& response, const Enigma2Shape& shape)
{
    // Paths outside /web/, and /web/session itself, are never refused.
    if (request.path.rfind("/web/", 0) != 0 || request.path == "/web/session")
        return false;
    const std::vector<std::pair<std::string, std::string>> given = parameters(request);
    // The session check comes before the method check, so a GET to a command without a session id
    // gets 412, not 405.
    if (parameter(request, "sessionid") != kSessionId) {
        response.status = 412;
        response.set_content(simpleResult(shape, false, "Precondition failed: no valid session id"), shape.contentType);
        return true;
    }
    const bool dreamRules = shape.wantsSession;
    // Under the milder rules only zap and powerstate count as commands.
    const bool command = request.path == "/web/zap" || request.path == "/web/powerstate"
        || (dreamRules && request.path == "/web/getaudiotracks");
    // Under the DreamOS rules the session id counts too, and a GET that got this far has it in its
    // address, so every GET to a command is refused. Under the milder rules "/web/zap?sessionid=…"
    // passes, but "/web/zap?sessionid=…&sRef=…" gets 405.
    const bool withParameters = std::any_of(given.begin(), given.end(), [dreamRules](const auto& pair) {
        return dreamRules || pair.first != "sessionid";
    });
    // A POST passes whatever parameters it carries.
    if (request.method == "GET" && command && withParameters) {
        response.status = 405;
        response.set_header("Allow", "POST");
        response.set_content(simpleResult(shape, false, "This request must be a POST"), shape.contentType);
        return true;
    }
    return false;
}

namespace e2xml {

// The e2xml functions forward to the helpers above, so pages in other files write exactly the same
// shapes.
std::string escaped(const std::string& text) { return escapeXml(text); }
std::string description(const Enigma2Shape& shape, const std::string& text) { return descriptionText(shape, text); }
std::string record(const Enigma2Shape& shape, const std::string& tag, const Fields& fields, int depth)
{
    return sim::record(shape, tag, fields, depth);
}
std::string document(const std::string& root, const std::string& content) { return sim::document(root, content); }
std::string simpleResult(const Enigma2Shape& shape, bool state, const std::string& text)
{
    return sim::simpleResult(shape, state, text);
}
std::string parameter(const httplib::Request& request, const std::string& name) { return sim::parameter(request, name); }

} // namespace e2xml

} // namespace brisklet::sim
