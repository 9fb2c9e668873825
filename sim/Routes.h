// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

namespace httplib {
class Server;
}

namespace brisklet::sim {

class ReceiverState;

// The receiver's web pages, each group in a file of its own.
void addAdminRoutes(httplib::Server& server, ReceiverState& state);      // admin, getcurrentepg, /channels/getcurrent
void addServiceRoutes(httplib::Server& server, ReceiverState& state);    // getServices, zapTo
void addProgramMapRoute(httplib::Server& server, ReceiverState& state);  // getPMT

} // namespace brisklet::sim
