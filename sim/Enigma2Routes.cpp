// SPDX-License-Identifier: GPL-2.0-or-later
// The /web/ interface of Enigma2 receivers, in the shapes their XML templates give: markers,
// hidden entries, emphasis characters in service names, names escaped twice in getcurrent,
// "N/A" PIDs in standby, and optionally the protection rules (405 for a GET with parameters to
// a command, 412 without a session id).

#include "sim/Enigma2.h"
#include "sim/ReceiverState.h"
#include "sim/Routes.h"

#include <httplib.h>

#include <cctype>
#include <sstream>

namespace brisklet::sim {

namespace {

const char* const kXml = "text/xml; charset=utf-8";
const char* const kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
const char* const kSessionId = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
const char* const kEmphasisOn = "\xc2\x86";  // U+0086
const char* const kEmphasisOff = "\xc2\x87"; // U+0087
const char* const kGuideLineBreak = "\xc2\x8a"; // U+008A
constexpr long long kGuideDay = 1797033600; // the day the simulated guide covers, 00:00 UTC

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

std::string element(const std::string& tag, const std::string& text, const char* indent = "\t\t")
{
    return std::string(indent) + "<" + tag + ">" + escapeXml(text) + "</" + tag + ">\n";
}

// The short name of a service is marked with the emphasis characters around its first word.
std::string emphasised(const std::string& name)
{
    const std::size_t blank = name.find(' ');
    if (blank == std::string::npos)
        return kEmphasisOn + name + kEmphasisOff;
    return kEmphasisOn + name.substr(0, blank) + kEmphasisOff + name.substr(blank);
}

std::string languageName(const std::string& code)
{
    if (code == "deu") return "German";
    if (code == "eng") return "English";
    if (code == "fra") return "French";
    if (code == "ita") return "Italian";
    if (code == "nor") return "Norwegian";
    return code;
}

const Channel* channelByReference(const std::vector<Channel>& channels, const std::string& reference)
{
    for (const Channel& channel : channels) {
        if (enigma2Reference(channel) == reference)
            return &channel;
    }
    return nullptr;
}

std::string serviceEntry(const std::string& reference, const std::string& name)
{
    return "\t<e2service>\n" + element("e2servicereference", reference) + element("e2servicename", name) + "\t</e2service>\n";
}

std::string bouquetList(const ReceiverState& state)
{
    std::string reply = std::string(kXmlHead) + "<e2servicelist>\n";
    for (const Bouquet& bouquet : state.bouquets())
        reply += serviceEntry(enigma2Reference(bouquet), bouquet.name);
    return reply + "</e2servicelist>\n";
}

// Markers alternate between plain (1:64:) and numbered (1:320:); the first bouquet also holds a
// hidden entry (1:512:), which clients leave out.
std::string channelList(const Bouquet& bouquet, const std::vector<Channel>& channels, bool firstBouquet)
{
    std::string reply = std::string(kXmlHead) + "<e2servicelist>\n";
    int markers = 0;
    for (const BouquetEntry& entry : bouquet.entries) {
        if (entry.channel < 0) {
            const std::string flags = markers++ % 2 == 0 ? "64" : "320";
            reply += serviceEntry("1:" + flags + ":" + std::to_string(markers) + ":0:0:0:0:0:0:0::" + entry.marker, entry.marker);
            continue;
        }
        const Channel& channel = channels.at(static_cast<std::size_t>(entry.channel));
        reply += serviceEntry(enigma2Reference(channel), emphasised(channel.name));
        if (firstBouquet && &entry == &bouquet.entries.front()) {
            std::string hidden = enigma2Reference(channel);
            hidden.replace(0, 4, "1:512:");
            reply += serviceEntry(hidden, channel.name + " (hidden)");
        }
    }
    return reply + "</e2servicelist>\n";
}

std::string simpleResult(bool state, const std::string& text)
{
    return std::string(kXmlHead) + "<e2simplexmlresult>\n" + element("e2state", state ? "True" : "False", "\t")
        + element("e2statetext", text, "\t") + "</e2simplexmlresult>\n";
}

std::string powerState(bool standby)
{
    // The value stands on a line of its own, as the receivers' template writes it.
    return std::string(kXmlHead) + "<e2powerstate>\n\t<e2instandby>\n\t\t" + (standby ? "true" : "false")
        + "\n\t</e2instandby>\n</e2powerstate>\n";
}

std::string pid(std::uint16_t value, bool available)
{
    return available ? std::to_string(value) : "N/A";
}

struct Event {
    long long start = 0;
    long long duration = 0;
    std::string title;
    std::string description;
};

// "20:15 Tagesschau\n20:30 Bergwetter": the first line is the event, the next line's time its end.
std::optional<Event> nowEvent(const Channel& channel)
{
    if (!channel.currentEvent)
        return std::nullopt;
    std::istringstream lines(*channel.currentEvent);
    std::string first;
    std::getline(lines, first);
    const auto clockAt = [](const std::string& line) -> std::optional<long long> {
        if (line.size() < 6 || line[2] != ':' || !std::isdigit(static_cast<unsigned char>(line[0])))
            return std::nullopt;
        return kGuideDay + std::stoll(line.substr(0, 2)) * 3600 + std::stoll(line.substr(3, 2)) * 60;
    };
    Event event;
    const std::optional<long long> start = clockAt(first);
    event.start = start.value_or(kGuideDay + 20 * 3600);
    event.title = start ? first.substr(6) : first;
    event.duration = 45 * 60;
    std::string rest;
    for (std::string line; std::getline(lines, line);) {
        if (const std::optional<long long> next = clockAt(line); next && rest.empty())
            event.duration = *next - event.start;
        rest += (rest.empty() ? "" : kGuideLineBreak) + ("Then: " + line);
    }
    event.description = rest;
    return event;
}

std::string eventElements(const Channel& channel, const std::optional<Event>& event, const char* indent)
{
    const std::string reference = enigma2Reference(channel);
    if (!event)
        return element("e2eventid", "None", indent) + element("e2eventstart", "None", indent)
            + element("e2eventduration", "None", indent) + element("e2eventtitle", "N/A", indent)
            + element("e2eventdescription", "N/A", indent) + element("e2eventdescriptionextended", "N/A", indent)
            + element("e2eventservicereference", reference, indent) + element("e2eventservicename", channel.name, indent);
    return element("e2eventid", std::to_string(channel.serviceId), indent)
        + element("e2eventstart", std::to_string(event->start), indent)
        + element("e2eventduration", std::to_string(event->duration), indent)
        + element("e2eventcurrenttime", std::to_string(event->start + 60), indent)
        + element("e2eventtitle", event->title, indent) + element("e2eventdescription", "", indent)
        + element("e2eventdescriptionextended", event->description, indent)
        + element("e2eventservicereference", reference, indent) + element("e2eventservicename", channel.name, indent);
}

std::string currentService(const ReceiverState& state)
{
    const Channel channel = state.lastChannel();
    const bool running = !state.inStandby();
    std::string reply = std::string(kXmlHead) + "<e2currentserviceinformation>\n\t<e2service>\n";
    reply += element("e2servicereference", enigma2Reference(channel));
    // The receivers escape the name once in their template, after it was escaped already.
    reply += "\t\t<e2servicename>" + escapeXml(escapeXml(channel.name)) + "</e2servicename>\n";
    reply += element("e2providername", channel.provider);
    reply += element("e2videowidth", running ? "1280" : "N/A") + element("e2videoheight", running ? "720" : "N/A");
    reply += element("e2iswidescreen", running ? "1" : "N/A");
    reply += element("e2apid", channel.audio.empty() ? "N/A" : pid(channel.audio.front().pid, running));
    reply += element("e2vpid", pid(channel.videoPid, running)) + element("e2pcrpid", pid(channel.pcrPid, running));
    reply += element("e2pmtpid", pid(channel.pmtPid, running)) + element("e2txtpid", "N/A");
    reply += element("e2tsid", running ? "1" : "N/A") + element("e2onid", running ? "1" : "N/A");
    reply += element("e2sid", pid(channel.serviceId, running));
    reply += "\t</e2service>\n\t<e2eventlist>\n\t\t<e2event>\n" + eventElements(channel, nowEvent(channel), "\t\t\t")
        + "\t\t</e2event>\n\t</e2eventlist>\n</e2currentserviceinformation>\n";
    return reply;
}

std::string audioTracks(const ReceiverState& state)
{
    std::string reply = std::string(kXmlHead) + "<e2audiotracklist>\n";
    if (const std::optional<Channel> channel = state.currentChannel()) {
        for (std::size_t i = 0; i < channel->audio.size(); ++i) {
            const AudioStream& audio = channel->audio[i];
            const std::string codec = audio.streamType == 3 ? "MPEG-1" : "MPEG";
            reply += "\t<e2audiotrack>\n" + element("e2audiotrackdescription", codec + " (" + languageName(audio.language) + ")")
                + element("e2audiotrackid", std::to_string(i)) + element("e2audiotrackpid", std::to_string(audio.pid))
                + element("e2audiotrackactive", i == 0 ? "True" : "False") + "\t</e2audiotrack>\n";
        }
    }
    return reply + "</e2audiotracklist>\n";
}

std::string nowEventList(const ReceiverState& state, const std::string& reference)
{
    std::string reply = std::string(kXmlHead) + "<e2eventlist>\n";
    const std::vector<Channel> channels = state.channels();
    if (const Channel* channel = channelByReference(channels, reference))
        reply += "\t<e2event>\n" + eventElements(*channel, nowEvent(*channel), "\t\t") + "\t</e2event>\n";
    return reply + "</e2eventlist>\n";
}

bool isCommand(const std::string& path)
{
    return path == "/web/zap" || path == "/web/powerstate";
}

} // namespace

std::string enigma2Reference(const Channel& channel)
{
    std::string reference = channel.reference;
    for (char& c : reference)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return reference;
}

std::string enigma2Reference(const Bouquet& bouquet)
{
    // "4097:7:0:33fc5:..." names the bouquet file "userbouquet.33fc5.tv".
    std::string id = bouquet.reference;
    for (int field = 0; field < 3; ++field)
        id.erase(0, id.find(':') + 1);
    id.erase(id.find(':'));
    return "1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet." + id + ".tv\" ORDER BY bouquet";
}

std::optional<Channel> channelForStreamTarget(const ReceiverState& state, const std::string& target)
{
    std::string reference;
    for (std::size_t i = 1; i < target.size(); ++i) { // the path less its "/", decoded
        if (target[i] == '%' && i + 2 < target.size()) {
            reference += static_cast<char>(std::stoi(target.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            reference += target[i];
        }
    }
    const std::vector<Channel> channels = state.channels();
    if (const Channel* channel = channelByReference(channels, reference); channel && !state.inStandby())
        return *channel;
    return std::nullopt;
}

void addEnigma2Routes(httplib::Server& server, ReceiverState& state)
{
    const auto route = [&server](const std::string& path, httplib::Server::Handler handler) {
        server.Get(path, handler);
        server.Post(path, handler);
    };
    route("/web/deviceinfo", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(kXmlHead) + "<e2deviceinfo>\n" + element("e2enigmaversion", "2026-11-30", "\t")
                                 + element("e2imageversion", "9.1", "\t") + element("e2webifversion", "OWIF 1.5.2", "\t")
                                 + element("e2fpversion", "None", "\t") + element("e2devicename", "brisklet-sim", "\t")
                                 + "</e2deviceinfo>\n",
                             kXml);
    });
    route("/web/session", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(kXmlHead) + "<e2sessionid>" + kSessionId + "</e2sessionid>\n", kXml);
    });
    route("/web/getservices", [&state](const httplib::Request& request, httplib::Response& response) {
        const std::string reference = request.get_param_value("sRef");
        if (reference.empty()) {
            response.set_content(bouquetList(state), kXml);
            return;
        }
        const std::vector<Bouquet> bouquets = state.bouquets();
        for (std::size_t i = 0; i < bouquets.size(); ++i) {
            if (enigma2Reference(bouquets[i]) == reference) {
                response.set_content(channelList(bouquets[i], state.channels(), i == 0), kXml);
                return;
            }
        }
        response.set_content(std::string(kXmlHead) + "<e2servicelist>\n</e2servicelist>\n", kXml);
    });
    route("/web/zap", [&state](const httplib::Request& request, httplib::Response& response) {
        const std::string reference = request.get_param_value("sRef");
        const std::vector<Channel> channels = state.channels();
        const Channel* channel = channelByReference(channels, reference);
        if (channel)
            state.zapTo(channel->reference);
        response.set_content(channel ? simpleResult(true, "Active service is now '" + reference + "'")
                                     : simpleResult(false, "Active service not changed"),
                             kXml);
    });
    route("/web/powerstate", [&state](const httplib::Request& request, httplib::Response& response) {
        const std::string newState = request.get_param_value("newstate");
        if (newState == "4")
            state.setStandby(false);
        else if (newState == "5")
            state.setStandby(true);
        else if (newState == "0")
            state.setStandby(!state.inStandby());
        response.set_content(powerState(state.inStandby()), kXml);
    });
    route("/web/getcurrent", [&state](const httplib::Request&, httplib::Response& response) {
        response.set_content(currentService(state), kXml);
    });
    route("/web/getaudiotracks", [&state](const httplib::Request&, httplib::Response& response) {
        response.set_content(audioTracks(state), kXml);
    });
    route("/web/epgservicenow", [&state](const httplib::Request& request, httplib::Response& response) {
        response.set_content(nowEventList(state, request.get_param_value("sRef")), kXml);
    });
}

// The protection rules, checked before any page: a /web/ request without the session id is
// refused with 412, a GET with parameters to a command with 405.
bool refusedByProtection(const httplib::Request& request, httplib::Response& response)
{
    if (request.path.rfind("/web/", 0) != 0 || request.path == "/web/session")
        return false;
    if (request.get_param_value("sessionid") != kSessionId) {
        response.status = 412;
        response.set_content(simpleResult(false, "Precondition failed: no valid session id"), kXml);
        return true;
    }
    const bool withParameters = request.params.size() > request.get_param_value_count("sessionid");
    if (request.method == "GET" && isCommand(request.path) && withParameters) {
        response.status = 405;
        response.set_header("Allow", "POST");
        response.set_content(simpleResult(false, "This request must be a POST"), kXml);
        return true;
    }
    return false;
}

} // namespace brisklet::sim
