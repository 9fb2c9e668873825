// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/AboutRoute.h"

#include "sim/Enigma2.h"
#include "sim/ReceiverState.h"

#include <httplib.h>

namespace brisklet::sim {

// One handler serves both GET and POST of /web/about. state and shape are captured by reference
// and must outlive the server, while protection is copied.
void addAboutRoute(httplib::Server& server, ReceiverState& state, const Enigma2Shape& shape, bool protection)
{
    const auto about = [&state, &shape, protection](const httplib::Request& request, httplib::Response& response) {
        // A refused request gets no body here; refusedByProtection has already filled the
        // response.
        if (protection && refusedByProtection(request, response, shape))
            return;
        const std::optional<std::string> mac = state.lanMac();
        std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<e2abouts>\n\t<e2about>\n"
                           "\t\t<e2enigmaversion>2026-11-30</e2enigmaversion>\n\t\t<e2imageversion>9.1</e2imageversion>\n"
                           "\t\t<e2webifversion>";
        body += shape.webifVersion;
        body += "</e2webifversion>\n\t\t<e2model>brisklet-sim</e2model>\n";
        // The e2lanmac element is left out entirely when the state holds no MAC.
        if (mac)
            body += "\t\t<e2lanmac>" + *mac + "</e2lanmac>\n";
        body += "\t\t<e2lanip>127.0.0.1</e2lanip>\n\t\t<e2landhcp>True</e2landhcp>\n\t</e2about>\n</e2abouts>\n";
        // The content type comes from shape, as the webif version does.
        response.set_content(body, shape.contentType);
    };
    server.Get("/web/about", about);
    server.Post("/web/about", about);
}

} // namespace brisklet::sim
