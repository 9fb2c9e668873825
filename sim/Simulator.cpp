// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/Simulator.h"

#include "sim/DeepStandby.h"
#include "sim/Enigma2.h"
#include "sim/Routes.h"
#include "sim/StreamServer.h"

#include <httplib.h>

#include <stdexcept>

#include <sys/socket.h>

namespace brisklet::sim {

namespace {

// Standard Base64 with '=' padding, used to build the exact "Basic ..." Authorization value that
// requests are compared against. Worked example: "ab" skips the loop, takes the two-byte branch, n
// = 0x616200, and the 6-bit groups 24, 22 and 8 give "YWI=".
std::string base64(const std::string& bytes)
{
    static const char* const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Consumes whole three-byte groups; i stops at a remainder of 0, 1 or 2 bytes, and the
    // branches below handle those cases.
    for (; i + 2 < bytes.size(); i += 3) {
        // The unsigned char casts keep bytes of 0x80 and above from sign-extending into the higher
        // bits of n.
        const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8)
            | static_cast<unsigned char>(bytes[i + 2]);
        out += {alphabet[(n >> 18) & 63], alphabet[(n >> 12) & 63], alphabet[(n >> 6) & 63], alphabet[n & 63]};
    }
    if (i + 1 == bytes.size()) {
        const unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        out += {alphabet[(n >> 18) & 63], alphabet[(n >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += {alphabet[(n >> 18) & 63], alphabet[(n >> 12) & 63], alphabet[(n >> 6) & 63], '='};
    }
    return out;
}

// The body of every 401 reply that the pre-routing handler sends on the HTTP port.
const char* const kUnauthorizedPage =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n"
    "<html><head><title>401 Unauthorized</title></head>\n"
    "<body><h1>401 Unauthorized</h1>\n<p>Your client does not have permission to get this page.</p></body></html>\n";

} // namespace

// An explicit lineUp wins over the dialect's built-in one. Each later step undoes the ports opened
// before it when it fails, because the destructor does not run for a constructor that throws.
Simulator::Simulator(SimulatorOptions options)
    : options_(std::move(options)),
      state_(options_.lineUp ? *options_.lineUp : options_.dialect == Dialect::Enigma2 ? enigma2LineUp() : enigma1LineUp())
{
    state_.setClock(options_.clock);
    // The MAC is checked before any port is opened, so this throw has nothing to tear down.
    const std::optional<CardAddress> card = cardAddressFrom(options_.mac);
    if (!card)
        throw std::runtime_error("not a MAC address: " + options_.mac);
    state_.setLanMac(options_.mac);
    startHttpServer();
    if (options_.streamPort) {
        try {
            startStreamServer(*options_.streamPort);
        } catch (...) {
            stopHttpServer(); // the destructor does not run for a half-built simulator
            throw;
        }
    }
    // Without a streaming port the IPTV address names the web port, which answers it 404.
    state_.setIptvPort(streamServer_ ? streamServer_->port() : httpPort_);
    // The wake listener starts after both servers, so its failure must stop them both.
    try {
        if (options_.wakePort)
            wakeListener_ = std::make_unique<WakeListener>(*options_.wakePort, *card,
                                                           [this](bool forThisCard) { heardPacket(forThisCard); });
    } catch (...) {
        streamServer_.reset();
        stopHttpServer();
        throw;
    }
    // The ports are bound first and only then closed. This way httpPort_ and streamPortInUse_ hold
    // the numbers that a later wake reopens. With power_ equal to powerWanted_, powerLoop just
    // waits.
    if (options_.deepStandby) {
        streamServer_.reset();
        stopHttpServer();
        powerWanted_ = power_ = Power::DeepStandby;
    }
    // Started last, once every field it reads is set.
    powerThread_ = std::thread([this] { powerLoop(); });
}

// Runs from the constructor and again from powerLoop on every wake, so any state left by the last
// stop is reset here.
void Simulator::startHttpServer()
{
    const bool enigma2 = options_.dialect == Dialect::Enigma2;
    const Enigma2Shape& shape = shapeOf(options_.flavour);
    const bool protection = enigma2 && (options_.protection || shape.wantsSession);
    {
        std::lock_guard lock(mutex_);
        // stopHttpServer left stopping_ true; without this reset, stalls would not hold after a
        // wake.
        stopping_ = false;
    }
    server_ = std::make_unique<httplib::Server>();
    httplib::Server& server = *server_;
    server.set_keep_alive_timeout(1); // a stop need not wait long for idle connections
    // The library's default also sets SO_REUSEPORT, which would let a second simulator share a
    // taken port silently; a taken port must be an error.
    server.set_socket_options([](int socket) {
        const int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });

    const std::string challenge = std::string("Basic realm=\"") + (enigma2 ? shape.realm : "dreambox") + '"';
    // The credentials are checked before the stall, so a refused request never waits. Returning
    // Unhandled passes the request on to the routes.
    server.set_pre_routing_handler([this, challenge](const httplib::Request& request, httplib::Response& response) {
        if (options_.auth && !acceptsCredentials(request.get_header_value("Authorization"))) {
            response.status = 401;
            response.set_header("WWW-Authenticate", challenge);
            response.set_content(kUnauthorizedPage, "text/html; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        }
        // Blocks this server worker thread until the path is released or the server stops.
        waitWhileStalled(request.path);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Logged before the reply goes out, so the line is there once the client has its reply.
    server.set_post_routing_handler([this](const httplib::Request& request, const httplib::Response& response) {
        // Example line: "POST /web/zap body sRef=... with credentials -> 200". Bodies larger than
        // 1024 bytes are left out.
        const bool sentCredentials = request.has_header("Authorization");
        // A POST's form-encoded body is the rest of its parameters.
        const std::string body = request.method == "POST" && !request.body.empty() && request.body.size() <= 1024
            ? " body " + request.body
            : "";
        log(request.method + ' ' + request.target + body + (sentCredentials ? " with credentials" : "") + " -> "
            + std::to_string(response.status));
    });

    if (enigma2) {
        addEnigma2Routes(server, state_, shape, protection);
        addAboutRoute(server, state_, shape, protection);
    } else {
        addAdminRoutes(server, state_);
        addServiceRoutes(server, state_);
        addProgramMapRoute(server, state_);
    }
    // The deep standby route is added for both dialects.
    addDeepStandbyRoute(server, [this] { enterDeepStandby(); });

    // Woken from deep standby, the box answers on the port it had.
    const int port = httpPort_ != 0 ? httpPort_ : options_.httpPort;
    int bound = 0;
    // bind_to_any_port returns the chosen port, while bind_to_port only reports success. Both
    // leave bound at 0 or less on failure.
    if (port == 0)
        bound = server.bind_to_any_port("127.0.0.1");
    else if (server.bind_to_port("127.0.0.1", port))
        bound = port;
    if (bound <= 0) {
        // Resetting server_ makes a later stopHttpServer return at once instead of joining a
        // thread that never started.
        server_.reset();
        throw std::runtime_error("cannot listen on 127.0.0.1 port " + std::to_string(port));
    }
    httpPort_ = bound;
    // The reference points into the server owned by server_. stopHttpServer joins this thread
    // before it resets server_.
    serverThread_ = std::thread([&server] { server.listen_after_bind(); });
    // Until the loop runs, stop() would not reach it and the destructor would wait forever.
    while (!server.is_running())
        std::this_thread::yield();
}

// Enigma2 streams look the channel up from the request target. When auth is set, the expected
// header is computed once, and the stream server matches it exactly.
void Simulator::startStreamServer(int port)
{
    StreamServer::Enigma2Streams enigma2;
    if (options_.dialect == Dialect::Enigma2) {
        enigma2.channelFor = [this](const std::string& target) { return channelForStreamTarget(state_, target); };
        if (options_.auth)
            enigma2.authorization = "Basic " + base64(options_.auth->user + ':' + options_.auth->password);
    }
    // The first start may use port 0, which picks any port. After that, streamPortInUse_ makes a
    // wake reopen the same port.
    streamServer_ = std::make_unique<StreamServer>(
        state_, streamPortInUse_ != 0 ? streamPortInUse_ : port,
        [this](const StreamRequest& request) {
            log("STREAM " + request.method + ' ' + request.target + (request.withCredentials ? " with credentials" : "")
                + (request.refused ? " -> 401" : request.served ? " -> served" : " -> closed"));
        },
        std::move(enigma2));
    streamPortInUse_ = streamServer_->port();
}

// Only records the wish. powerLoop closes the ports, because this is typically called from a
// request handler running on the very server that stopHttpServer joins.
void Simulator::enterDeepStandby()
{
    {
        std::lock_guard lock(powerMutex_);
        powerWanted_ = Power::DeepStandby;
    }
    powerChanged_.notify_all();
}

// Already true while the ports are still closing, and still true during the wake delay until
// power_ returns to Running.
bool Simulator::inDeepStandby() const
{
    std::lock_guard lock(powerMutex_);
    return power_ == Power::DeepStandby || powerWanted_ == Power::DeepStandby;
}

std::optional<int> Simulator::wakePort() const
{
    if (!wakeListener_)
        return std::nullopt;
    return wakeListener_->port();
}

// Only a packet for this card, arriving while the box is fully in deep standby and not yet waking,
// starts a wake. While the ports are still closing, power_ is still Running, so the packet is
// logged as "awake already" and is dropped.
void Simulator::heardPacket(bool forThisCard)
{
    std::string outcome = "for another card -> ignored";
    {
        std::lock_guard lock(powerMutex_);
        if (forThisCard && power_ == Power::DeepStandby && powerWanted_ == Power::DeepStandby) {
            powerWanted_ = Power::Running;
            outcome = "-> waking";
        } else if (forThisCard) {
            outcome = power_ == Power::DeepStandby ? "-> booting already" : "-> awake already";
        }
    }
    log("WAKE packet " + outcome);
    powerChanged_.notify_all();
}

// Opens and closes the ports from a thread of its own: a request asking for deep standby is
// still being answered by a thread of the server that must be stopped.
void Simulator::powerLoop()
{
    // The lock is held except while ports open or close, so inDeepStandby and heardPacket are not
    // blocked by slow server stops.
    std::unique_lock lock(powerMutex_);
    for (;;) {
        powerChanged_.wait(lock, [this] { return powerStopping_ || powerWanted_ != power_; });
        if (powerStopping_)
            return;
        if (powerWanted_ == Power::DeepStandby) {
            // The lock is released during the stops, which join threads and log under mutex_.
            lock.unlock();
            streamServer_.reset();
            stopHttpServer();
            // A woken box comes back in plain standby, as the wake log line says.
            state_.setStandby(true);
            log("POWER deep standby: ports closed");
            lock.lock();
            // power_ changes only once the ports are closed, so a packet heard earlier cannot
            // start a wake halfway through.
            power_ = Power::DeepStandby;
            continue;
        }
        // Booting takes its time; a stop meanwhile ends it.
        if (powerChanged_.wait_for(lock, options_.wakeDelay, [this] { return powerStopping_; }))
            return;
        lock.unlock();
        startHttpServer();
        if (options_.streamPort)
            startStreamServer(*options_.streamPort);
        log("POWER woke from deep standby: ports open, in standby");
        lock.lock();
        power_ = Power::Running;
    }
}

std::optional<int> Simulator::streamPort() const
{
    // Kept while deep standby closes it: the box opens the same port again.
    if (!options_.streamPort)
        return std::nullopt;
    return streamPortInUse_;
}

// The power thread is stopped first so it cannot reopen ports, then the wake listener whose
// callback reaches heardPacket, and then both servers.
Simulator::~Simulator()
{
    {
        std::lock_guard lock(powerMutex_);
        powerStopping_ = true;
    }
    powerChanged_.notify_all();
    powerThread_.join();
    wakeListener_.reset();
    streamServer_.reset();
    stopHttpServer();
}

void Simulator::stopHttpServer()
{
    // server_ is null after a failed bind or while in deep standby.
    if (!server_)
        return; // in deep standby
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // Stalled handlers must return before server_->stop can finish and the join can complete.
    stallReleased_.notify_all();
    server_->stop();
    serverThread_.join();
    server_.reset();
}

bool Simulator::acceptsCredentials(const std::string& authorization) const
{
    // Only called when options_.auth is set, because the pre-routing handler checks that first.
    // The comparison is an exact string match.
    return authorization == "Basic " + base64(options_.auth->user + ':' + options_.auth->password);
}

std::vector<std::string> Simulator::requestLog() const
{
    std::lock_guard lock(mutex_);
    return requestLog_;
}

void Simulator::clearRequestLog()
{
    std::lock_guard lock(mutex_);
    requestLog_.clear();
}

// Matched against request.path, so the query is ignored and only the exact path stalls.
void Simulator::stallPath(const std::string& path)
{
    std::lock_guard lock(mutex_);
    stalledPaths_.insert(path);
}

void Simulator::releaseStalls()
{
    {
        std::lock_guard lock(mutex_);
        stalledPaths_.clear();
    }
    stallReleased_.notify_all();
}

// Returns at once for a path that is not stalled.
void Simulator::waitWhileStalled(const std::string& path)
{
    std::unique_lock lock(mutex_);
    stallReleased_.wait(lock, [&] { return stopping_ || !stalledPaths_.contains(path); });
}

void Simulator::log(const std::string& line)
{
    {
        std::lock_guard lock(mutex_);
        requestLog_.push_back(line);
    }
    // Called outside mutex_, so the callback may itself call requestLog or clearRequestLog without
    // deadlocking.
    if (options_.onRequest)
        options_.onRequest(line);
}

} // namespace brisklet::sim
