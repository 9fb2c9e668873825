// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace brisklet::sim {

using CardAddress = std::array<std::uint8_t, 6>;

// "02:1b:0a:2c:3d:4e" (or with '-') as bytes; nothing for anything else.
std::optional<CardAddress> cardAddressFrom(const std::string& text);

// True for a Wake-on-LAN packet for this card: six bytes 0xFF, then its address sixteen times
// (a packet may carry more after that, as some senders add a password).
bool isMagicPacketFor(const std::string& packet, const CardAddress& card);

// What a box's network card does in deep standby: listens for magic packets by UDP on
// 127.0.0.1:port (0: a free one, see port()), from construction to destruction, on a thread of
// its own. Each packet is reported with whether it was one for this card.
class WakeListener {
public:
    using Report = std::function<void(bool forThisCard)>;
    // Throws std::runtime_error when the port cannot be bound.
    WakeListener(int port, CardAddress card, Report report);
    ~WakeListener();
    WakeListener(const WakeListener&) = delete;
    WakeListener& operator=(const WakeListener&) = delete;

    int port() const { return port_; }

private:
    void listen();

    int socket_ = -1;
    int stopPipe_[2] = {-1, -1};
    int port_ = 0;
    CardAddress card_;
    Report report_;
    std::thread thread_;
};

// /sim/deepstandby: the simulator's own switch into deep standby (no box has this page; on a
// box it is the remote control's long press). It answers first, then `enter` closes the ports.
void addDeepStandbyRoute(httplib::Server& server, std::function<void()> enter);

} // namespace brisklet::sim
