// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "sim/ReceiverState.h"
#include "sim/Routes.h"

#include <httplib.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace brisklet::sim {

// The simulator's channel pages on a loopback server of the test's own, for as long as it lives.
class LoopbackRoutes {
public:
    LoopbackRoutes()
    {
        addServiceRoutes(server_, state_);
        addProgramMapRoute(server_, state_);
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0)
            throw std::runtime_error("no free loopback port");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::yield();
    }

    ~LoopbackRoutes()
    {
        server_.stop();
        thread_.join();
    }

    LoopbackRoutes(const LoopbackRoutes&) = delete;
    LoopbackRoutes& operator=(const LoopbackRoutes&) = delete;

    ReceiverState& state() { return state_; }

    // Sends the target exactly as written: the program appends references without encoding them.
    httplib::Result get(const std::string& target)
    {
        httplib::Client client("127.0.0.1", port_);
        client.set_url_encode(false);
        return client.Get(target);
    }

private:
    ReceiverState state_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

} // namespace brisklet::sim
