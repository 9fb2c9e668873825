// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/DeepStandby.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace brisklet::sim {

// Exactly 17 characters: hex pairs at offsets 0, 3, …, 15 and a separator at 2, 5, 8, 11 and 14.
// Each separator is checked on its own, so ':' and '-' may be mixed, and hex digits may be in
// either case.
std::optional<CardAddress> cardAddressFrom(const std::string& text)
{
    if (text.size() != 17)
        return std::nullopt;
    CardAddress card{};
    for (std::size_t i = 0; i < 6; ++i) {
        if (i > 0 && text[i * 3 - 1] != ':' && text[i * 3 - 1] != '-')
            return std::nullopt;
        const std::string pair = text.substr(i * 3, 2);
        if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return std::nullopt;
        // Only two hex digits reach std::stoi, so e.g. "1b" gives 27.
        card[i] = static_cast<std::uint8_t>(std::stoi(pair, nullptr, 16));
    }
    return card;
}

// Needs at least 102 bytes: 6 of 0xFF, then the 6-byte address repeated 16 times; nothing after
// the 102nd byte is looked at.
bool isMagicPacketFor(const std::string& packet, const CardAddress& card)
{
    if (packet.size() < 6 + 16 * 6)
        return false;
    for (std::size_t i = 0; i < 6; ++i)
        if (static_cast<std::uint8_t>(packet[i]) != 0xff)
            return false;
    for (std::size_t i = 0; i < 16 * 6; ++i)
        if (static_cast<std::uint8_t>(packet[6 + i]) != card[i % 6])
            return false;
    return true;
}

// With port 0 the kernel picks one, and getsockname reads back the port actually bound into port_.
// The thread starts last, once the socket and the pipe both exist; on failure only the socket
// needs closing.
WakeListener::WakeListener(int port, CardAddress card, Report report) : card_(card), report_(std::move(report))
{
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), size) != 0
        || ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        if (socket_ >= 0)
            ::close(socket_);
        throw std::runtime_error("cannot listen for wake-up packets on 127.0.0.1 UDP port " + std::to_string(port));
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { listen(); });
}

// The byte written into the pipe wakes the poll in listen, which then returns; the descriptors are
// closed only after join, so the thread never polls a closed one.
WakeListener::~WakeListener()
{
    const char stop = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopPipe_[1], &stop, 1);
    thread_.join();
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
    ::close(socket_);
}

void WakeListener::listen()
{
    for (;;) {
        // A failed poll is retried on EINTR; any other error ends the thread for good, and packets
        // are no longer reported after that.
        pollfd watched[2] = {{socket_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The stop pipe is looked at before the socket, so a stop wins even while packets are
        // waiting.
        if (watched[1].revents != 0)
            return;
        char buffer[1500];
        // A datagram longer than 1500 bytes is cut to 1500, an empty one is reported as not for
        // this card, and a failed recv reports nothing; report_ runs on this thread.
        const ssize_t got = ::recv(socket_, buffer, sizeof buffer, 0);
        if (got >= 0)
            report_(isMagicPacketFor(std::string(buffer, static_cast<std::size_t>(got)), card_));
    }
}

void addDeepStandbyRoute(httplib::Server& server, std::function<void()> enter)
{
    server.Get("/sim/deepstandby", [enter](const httplib::Request&, httplib::Response& response) {
        response.set_content("Going to deep standby.\n", "text/plain; charset=utf-8");
        enter(); // only asks: the ports close once this reply is out
    });
}

} // namespace brisklet::sim
