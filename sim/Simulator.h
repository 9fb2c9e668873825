// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "sim/AboutRoute.h"
#include "sim/Enigma2Flavour.h"
#include "sim/ReceiverState.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace brisklet::sim {

class StreamServer;
class WakeListener;

struct BasicAuth {
    std::string user;
    std::string password;
};

// Enigma1: /cgi-bin/ pages, streams by PIDs. Enigma2: the /web/ XML interface, a stream per
// service reference.
enum class Dialect { Enigma1, Enigma2 };

struct SimulatorOptions {
    int httpPort = 0;                // 0: any free port, see Simulator::httpPort()
    std::optional<int> streamPort{}; // none: no streaming port; 0: any free port
    std::optional<BasicAuth> auth{}; // set: every page asks for these credentials (Enigma2: the stream too)
    Dialect dialect = Dialect::Enigma1;
    // Enigma2: a session id for every page (412), POST for commands with parameters (405); the
    // DreamOS flavour applies its own, stricter rules whether set or not.
    bool protection = false;
    Enigma2Flavour flavour = Enigma2Flavour::OpenWebif; // Enigma2: whose reply shapes
    // The line-up served in place of the dialect's own (a benchmark's large bouquet).
    std::optional<LineUp> lineUp{};
    // The receiver's clock in Unix seconds, which its guide follows; none: the system's.
    std::function<long long()> clock{};
    // Called with each line of the request log as it is written, from a server thread.
    std::function<void(const std::string&)> onRequest{};
    // The box's network card: Enigma2's /web/about names it (ReceiverState::setLanMac changes
    // only what it says), and magic packets for it wake the box from deep standby.
    std::string mac = kDefaultLanMac;
    std::optional<int> wakePort{}; // set: magic packets are heard on this UDP port (0: any free one)
    bool deepStandby = false;      // starts in deep standby, its ports closed
    std::chrono::milliseconds wakeDelay{std::chrono::seconds(5)}; // from the packet to the ports open again
};

// A receiver on 127.0.0.1, serving from a thread of its own from construction to destruction.
class Simulator {
public:
    // Throws std::runtime_error when the port cannot be bound.
    explicit Simulator(SimulatorOptions options = {});
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    int httpPort() const { return httpPort_; }
    // The streaming port, or none when the simulator serves no stream.
    std::optional<int> streamPort() const;
    ReceiverState& state() { return state_; }

    // One line per request served, e.g. "GET /cgi-bin/getPMT -> 200",
    // "GET /cgi-bin/admin?command=wakeup with credentials -> 200",
    // "POST /web/zap body sRef=1%3A0%3A1...&sessionid=... -> 200" or, on the streaming port,
    // "STREAM GET /0,0064,00ff,0100,0101,00ff -> served".
    std::vector<std::string> requestLog() const;
    void clearRequestLog();

    // Requests for this path (query aside) wait unanswered until released or the simulator stops.
    void stallPath(const std::string& path);
    void releaseStalls();

    // Deep standby, as a box has it: the HTTP and streaming ports close, and only a magic
    // packet for its card on the wake port opens them again, wakeDelay later, with the box in
    // (plain) standby. Asked from any thread; the ports close from a thread of the simulator's.
    void enterDeepStandby();
    bool inDeepStandby() const;
    // The UDP port magic packets are heard on; none without SimulatorOptions::wakePort.
    std::optional<int> wakePort() const;

private:
    enum class Power { Running, DeepStandby };
    void startHttpServer();
    void startStreamServer(int port);
    void stopHttpServer();
    void heardPacket(bool forThisCard);
    void powerLoop();
    bool acceptsCredentials(const std::string& authorization) const;
    void waitWhileStalled(const std::string& path);
    void log(const std::string& line);

    SimulatorOptions options_;
    ReceiverState state_;
    std::unique_ptr<httplib::Server> server_;
    int httpPort_ = 0;
    std::thread serverThread_;
    std::unique_ptr<StreamServer> streamServer_;
    int streamPortInUse_ = 0;
    std::unique_ptr<WakeListener> wakeListener_;

    mutable std::mutex powerMutex_;
    std::condition_variable powerChanged_;
    Power powerWanted_ = Power::Running;
    Power power_ = Power::Running;
    bool powerStopping_ = false;
    std::thread powerThread_;

    mutable std::mutex mutex_;
    std::condition_variable stallReleased_;
    std::set<std::string> stalledPaths_;
    bool stopping_ = false;
    std::vector<std::string> requestLog_;
};

} // namespace brisklet::sim
