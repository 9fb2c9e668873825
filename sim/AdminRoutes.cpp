// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/ReceiverState.h"
#include "sim/Routes.h"

#include <httplib.h>

#include <sstream>

namespace brisklet::sim {

namespace {

// Content type for every page this file sends except /channels/getcurrent, which answers in plain
// text.
const char* const kHtml = "text/html; charset=utf-8";

// Escapes the four characters that could open a tag or an entity or end a double-quoted attribute;
// apostrophes pass through. E.g. "a<b & c" becomes "a&lt;b &amp; c".
std::string escapeHtml(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// The receiver's pages come with a head, a style sheet and a script, none of which a
// browser shows; the program must read only the rendered text.
std::string page(const std::string& title, const std::string& body)
{
    // Title and body go in unescaped, so callers escape any text taken from the state or the
    // request before passing it.
    return "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n"
           "<html>\n<head>\n<title>" + title + "</title>\n"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
           "<style type=\"text/css\">body { font-family: Verdana, sans-serif; font-size: 10pt; }</style>\n"
           "<script type=\"text/javascript\">function refresh() { document.location.reload(); }</script>\n"
           "</head>\n<body>\n" + body + "\n</body>\n</html>\n";
}

// One div per line of the current channel's currentEvent text, each line escaped; with no current
// channel or no event text the fixed "No EPG available" page is sent instead.
std::string guidePage(const ReceiverState& state)
{
    const std::optional<Channel> channel = state.currentChannel();
    if (!channel || !channel->currentEvent)
        return page("EPG", "<div class=\"epg\">\n  No EPG available\n</div>");

    std::ostringstream body;
    body << "<p class=\"channel\"><b>" << escapeHtml(channel->name) << "</b></p>\n";
    std::istringstream events(*channel->currentEvent);
    for (std::string line; std::getline(events, line);)
        body << "<div class=\"event\">" << escapeHtml(line) << "</div>\n";
    return page("EPG", body.str());
}

// Only "standby" and "wakeup" change the state; any other value, the empty one included, is echoed
// back escaped after "Unknown command: " and the state stays as it is.
void answerAdmin(const httplib::Request& request, httplib::Response& response, ReceiverState& state)
{
    const std::string command = request.get_param_value("command");
    std::string message;
    if (command == "standby") {
        state.setStandby(true);
        message = "Receiver is going to standby.";
    } else if (command == "wakeup") {
        state.setStandby(false);
        message = "Receiver woke up.";
    } else {
        message = "Unknown command: " + escapeHtml(command);
    }
    response.set_content(page("Admin", "<p>" + message + "</p>"), kHtml);
}

} // namespace

// Every handler holds a reference to state, so state must outlive the server.
void addAdminRoutes(httplib::Server& server, ReceiverState& state)
{
    server.Get("/cgi-bin/admin",
               [&state](const httplib::Request& request, httplib::Response& response) { answerAdmin(request, response, state); });

    server.Get("/cgi-bin/getcurrentepg", [&state](const httplib::Request&, httplib::Response& response) {
        // A reply stored in the state is sent as it stands; only without one is the page built
        // from the current channel.
        response.set_content(state.guideReply().value_or(guidePage(state)), kHtml);
    });

    // The channel's name, or "-1" in standby: no markup, no line end.
    server.Get("/channels/getcurrent", [&state](const httplib::Request&, httplib::Response& response) {
        std::string answer;
        // The stored reply wins over the channel's name; "-1" is sent only when neither is there.
        if (const std::optional<std::string> raw = state.channelReply())
            answer = *raw;
        else if (const std::optional<Channel> channel = state.currentChannel())
            answer = channel->name;
        else
            answer = "-1";
        response.set_content(answer, "text/plain; charset=utf-8");
    });
}

} // namespace brisklet::sim
