// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "sim/Enigma2Flavour.h"

#include <optional>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
}

namespace brisklet::sim {

struct Bouquet;
struct Channel;
class ReceiverState;

// The /web/ pages of an Enigma2 receiver in the shapes of one flavour (Enigma2Routes.cpp). With
// protection, /web/session gives a session id and the other pages refuse requests without it (412)
// and commands as GET with parameters (405): by the flavour's own rules when it wants a session,
// else by milder ones (the session id alone is no parameter, and only zap and powerstate are
// commands). Without protection /web/session is not found, like any unknown page.
void addEnigma2Routes(httplib::Server& server, ReceiverState& state, const Enigma2Shape& shape, bool protection);
// True when the protection refused the request, the response then holds the refusal.
bool refusedByProtection(const httplib::Request& request, httplib::Response& response, const Enigma2Shape& shape);

// A channel's reference as Enigma2 writes it ("1:0:1:6DCA:44D:1:C00000:0:0:0:"), and a bouquet's
// ("1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.33fc5.tv\" ORDER BY bouquet").
std::string enigma2Reference(const Channel& channel);
std::string enigma2Reference(const Bouquet& bouquet);

// The channel a stream request names by its path, "/" and the reference (encoded or not);
// nothing when no channel has it, it is an IPTV service or the receiver is in standby. An IPTV
// service's own path (Channel::iptvPath) gives that service, in standby too.
std::optional<Channel> channelForStreamTarget(const ReceiverState& state, const std::string& target);

} // namespace brisklet::sim
