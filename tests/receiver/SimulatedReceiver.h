// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/HttpClient.h"
#include "receiver/Receiver.h"
#include "receiver/ReceiverClient.h"
#include "sim/Simulator.h"
#include "tests/support/BlockingReceiver.h"

#include <chrono>
#include <string>
#include <vector>

namespace brisklet::test {

// A receiver client wired to a simulated receiver on loopback through real HTTP clients,
// with a short time-out so a stalled page fails quickly.
struct SimulatedReceiver {
    explicit SimulatedReceiver(sim::SimulatorOptions options = {})
        : simulator(std::move(options)),
          settings{QStringLiteral("127.0.0.1"), QString::number(simulator.httpPort()), false, QStringLiteral("root"),
                   QStringLiteral("tarnwick")},
          client([this] { return settings; }, inet1, inet2)
    {
    }

    std::vector<std::string> log() const { return simulator.requestLog(); }

    sim::Simulator simulator;
    ConnectionSettings settings; // what the window's boxes hold; read at every request
    CurlHttpClient inet1{std::chrono::milliseconds(1500)};
    CurlHttpClient inet2{std::chrono::milliseconds(1500)};
    ReceiverClient client;
    Receiver asyncApi{client}; // the same client, in the receiver's dialect
    BlockingReceiver api{asyncApi}; // the same, each operation answered before the next
};

} // namespace brisklet::test
