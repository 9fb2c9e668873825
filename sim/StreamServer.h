// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "sim/TransportStream.h"

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <thread>

namespace brisklet::sim {

class ReceiverState;

struct StreamRequest {
    std::string method;
    std::string target; // as the client sent it, e.g. "/0,0064,00ff,0100,0101,00ff"
    bool served = false; // false: the receiver was in standby and the connection was closed at once
    bool withCredentials = false; // the request carried an Authorization header
    bool refused = false;         // answered 401: the stream wants credentials it did not get
};

// The receiver's streaming port on 127.0.0.1: for any path, the current channel as a live
// MPEG-2 transport stream, paced at real time and looping, with the PIDs its getPMT page
// gives. A zap or a power change ends the connection, as the receiver's own tuner change does.
class StreamServer {
public:
    static constexpr int kDefaultPort = 31339;

    using RequestObserver = std::function<void(const StreamRequest&)>;

    // An Enigma2 receiver streams the service its path names ("/" and the reference), whatever it
    // shows, and may ask for credentials (Basic, realm "streamserver").
    struct Enigma2Streams {
        std::function<std::optional<Channel>(const std::string& target)> channelFor; // unset: Enigma1
        std::optional<std::string> authorization; // the Authorization header value it wants
    };

    // Serves from construction to destruction. port 0 takes any free port, see port().
    // onRequest is called once per request, from a connection thread, before any data goes out.
    // Throws std::runtime_error when the port cannot be bound.
    StreamServer(ReceiverState& state, int port = kDefaultPort, RequestObserver onRequest = {},
                 Enigma2Streams enigma2 = {});
    ~StreamServer(); // closes every connection and waits for its thread
    StreamServer(const StreamServer&) = delete;
    StreamServer& operator=(const StreamServer&) = delete;

    int port() const { return port_; }

private:
    struct Connection {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    void acceptLoop();
    void serve(int socket);
    void stream(int socket, const Channel& channel, std::uint64_t generation);
    bool current(std::uint64_t generation) const;

    ReceiverState& state_;
    RequestObserver onRequest_;
    Enigma2Streams enigma2_;
    TransportClip clip_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::list<Connection> connections_; // touched by the accepting thread only, until it has ended
    std::thread acceptor_;
};

} // namespace brisklet::sim
