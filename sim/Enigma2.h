// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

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

// The /web/ pages of an Enigma2 receiver (Enigma2Routes.cpp).
void addEnigma2Routes(httplib::Server& server, ReceiverState& state);
// The protection rules some of them apply: true when the request was refused (412, 405).
bool refusedByProtection(const httplib::Request& request, httplib::Response& response);

// A channel's reference as Enigma2 writes it ("1:0:1:6DCA:44D:1:C00000:0:0:0:"), and a bouquet's
// ("1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.33fc5.tv\" ORDER BY bouquet").
std::string enigma2Reference(const Channel& channel);
std::string enigma2Reference(const Bouquet& bouquet);

// The channel a stream request names by its path, "/" and the reference (encoded or not);
// nothing when no channel has it or the receiver is in standby.
std::optional<Channel> channelForStreamTarget(const ReceiverState& state, const std::string& target);

} // namespace brisklet::sim
