// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/ReceiverState.h"
#include "sim/Routes.h"

#include <httplib.h>

#include <string>
#include <string_view>
#include <vector>

namespace brisklet::sim {

namespace {

constexpr std::string_view kBouquetRoot = "4097:7:0:6:0:0:0:0:0:0:";
constexpr std::string_view kMarkerReference = "1:64:0:0:0:0:0:0:0:0:";

std::string percentDecoded(std::string_view text)
{
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && digit(text[i + 1]) >= 0 && digit(text[i + 2]) >= 0) {
            out += static_cast<char>(digit(text[i + 1]) * 16 + digit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The ways a query value may stand for a reference. The program appends references as they
// are, '/', '.' and all, so the raw text after "name=" comes first; a client that encodes the
// value is served by its decoded form, and httplib's own reading of the parameter comes last.
std::vector<std::string> queryValues(const httplib::Request& request, const std::string& name)
{
    std::vector<std::string> values;
    const std::string& target = request.target;
    const std::size_t query = target.find('?');
    if (query != std::string::npos) {
        const std::string key = name + '=';
        std::size_t at = query + 1;
        while (at < target.size()) {
            if (target.compare(at, key.size(), key) == 0) {
                // A reference may hold '&' for all we know, so the value runs to the end.
                const std::string raw = target.substr(at + key.size());
                values.push_back(raw);
                values.push_back(percentDecoded(raw));
                break;
            }
            const std::size_t next = target.find('&', at);
            if (next == std::string::npos)
                break;
            at = next + 1;
        }
    }
    if (request.has_param(name.c_str()))
        values.push_back(request.get_param_value(name.c_str()));
    return values;
}

std::string bouquetList(const ReceiverState& state)
{
    std::string reply;
    for (const Bouquet& bouquet : state.bouquets())
        reply += bouquet.reference + ';' + bouquet.name + '\n';
    return reply;
}

std::string channelList(const Bouquet& bouquet, const std::vector<Channel>& channels)
{
    std::string reply;
    for (const BouquetEntry& entry : bouquet.entries) {
        if (entry.channel < 0) {
            reply += std::string(kMarkerReference) + ';' + entry.marker + '\n';
            continue;
        }
        const Channel& channel = channels.at(static_cast<std::size_t>(entry.channel));
        reply += channel.reference + ';' + channel.name + ';' + channel.provider + ';' + channel.position + '\n';
    }
    return reply;
}

std::string servicesReply(const ReceiverState& state, const std::vector<std::string>& candidates)
{
    const std::vector<Bouquet> bouquets = state.bouquets();
    for (const std::string& reference : candidates) {
        if (reference == kBouquetRoot)
            return bouquetList(state);
        for (const Bouquet& bouquet : bouquets) {
            if (bouquet.reference == reference)
                return channelList(bouquet, state.channels());
        }
    }
    return {};
}

} // namespace

void addServiceRoutes(httplib::Server& server, ReceiverState& state)
{
    server.Get("/cgi-bin/getServices", [&state](const httplib::Request& request, httplib::Response& response) {
        response.set_content(servicesReply(state, queryValues(request, "ref")), "text/plain");
    });

    // The receiver answers a zap without a body, whether or not it knows the channel.
    server.Get("/cgi-bin/zapTo", [&state](const httplib::Request& request, httplib::Response& response) {
        for (const std::string& reference : queryValues(request, "path")) {
            if (state.zapTo(reference))
                break;
        }
        response.status = 204;
    });
}

} // namespace brisklet::sim
