// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "sim/Enigma2Flavour.h"

namespace httplib {
class Server;
}

namespace brisklet::sim {

class ReceiverState;

// The MAC address a simulated box has unless told otherwise: locally administered, so it
// names no real card.
inline constexpr const char* kDefaultLanMac = "02:1b:0a:2c:3d:4e";

// /web/about: the box's details, its MAC address (e2lanmac) among them, under the flavour's
// protection rules like every /web/ page.
void addAboutRoute(httplib::Server& server, ReceiverState& state, const Enigma2Shape& shape, bool protection);

} // namespace brisklet::sim
