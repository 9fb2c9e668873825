// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "sim/Enigma2Flavour.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// The pieces every /web/ page is made of, for the pages kept in files of their own.
namespace e2xml {
using Fields = std::vector<std::pair<std::string, std::string>>; // tag, text already escaped
std::string escaped(const std::string& text);
// A description as the flavour writes it: with U+008A or a line feed, escaped once or twice.
std::string description(const Enigma2Shape& shape, const std::string& text);
// One item element with its fields, laid out as the flavour does.
std::string record(const Enigma2Shape& shape, const std::string& tag, const Fields& fields, int depth = 1);
std::string document(const std::string& root, const std::string& content);
std::string simpleResult(const Enigma2Shape& shape, bool state, const std::string& text);
// A parameter of the address or of a POST's form body; empty when not given.
std::string parameter(const httplib::Request& request, const std::string& name);
// Registers a page for GET and POST, behind the protection the simulator applies.
using Route = std::function<void(const std::string& path, std::function<void(const httplib::Request&, httplib::Response&)>)>;
} // namespace e2xml

// The guide and timer pages (EpgRoutes.cpp): epgnow, epgnext, epgnownext (where the flavour has
// it), epgservice, epgsearch, timeraddbyeventid and timerlist.
void addEpgRoutes(const e2xml::Route& route, ReceiverState& state, const Enigma2Shape& shape);

} // namespace brisklet::sim
