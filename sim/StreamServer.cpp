// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/StreamServer.h"

#include "sim/ReceiverState.h"
#include "sim/StreamClip.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace brisklet::sim {

namespace {

using Clock = std::chrono::steady_clock;

// The longest a poll or sleep lasts before stopping_ and the stream generation are checked again.
constexpr int kStepMs = 50;                                  // how soon a stop, zap or power change is seen
constexpr auto kRequestTimeout = std::chrono::seconds(5);
// A head that grows past this size without a blank line is dropped, like one that times out.
constexpr std::size_t kMaxRequestHead = 8192;
// Bursts due within the first 500 ms go out immediately.
constexpr auto kLead = std::chrono::milliseconds(500);       // sent ahead of time, so a player starts at once

// HTTP/1.0 with no Content-Length: the stream ends only when the socket closes.
const char* const kResponseHead = "HTTP/1.0 200 OK\r\nContent-Type: video/mpeg\r\nConnection: close\r\n\r\n";

// The request head up to its blank line; empty when the client sent none in time.
std::string readRequestHead(int socket, const std::atomic<bool>& stopping)
{
    // Returns empty on a stop, the timeout, a receive error, end of input or an oversized head. A
    // bare "\n\n" also ends the head, and any bytes after the blank line are kept in it.
    std::string head;
    const auto deadline = Clock::now() + kRequestTimeout;
    while (!stopping && Clock::now() < deadline && head.size() < kMaxRequestHead) {
        pollfd p{socket, POLLIN, 0};
        const int ready = ::poll(&p, 1, kStepMs);
        // EINTR is treated as "not ready yet"; any other poll error abandons the request.
        if (ready < 0 && errno != EINTR)
            return {};
        if (ready <= 0)
            continue;
        char buffer[1024];
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0)
            return {};
        head.append(buffer, static_cast<std::size_t>(got));
        if (head.find("\r\n\r\n") != std::string::npos || head.find("\n\n") != std::string::npos)
            return head;
    }
    return {};
}

// "GET /0,0064 HTTP/1.1" gives {"GET", "/0,0064"}.
std::pair<std::string, std::string> requestLine(const std::string& head)
{
    // With only one space, targetEnd is npos and substr clamps, so "GET /x" still gives {"GET",
    // "/x"}. With no space at all, the whole line becomes the method.
    const std::string line = head.substr(0, head.find_first_of("\r\n"));
    const std::size_t methodEnd = line.find(' ');
    if (methodEnd == std::string::npos)
        return {line, {}};
    const std::size_t targetEnd = line.find(' ', methodEnd + 1);
    return {line.substr(0, methodEnd), line.substr(methodEnd + 1, targetEnd - methodEnd - 1)};
}

// The value of a header of the request head, by its name in lower case.
std::optional<std::string> headerValue(const std::string& head, const std::string& name)
{
    // Starts after the first newline, so the request line is never taken for a header.
    std::size_t lineStart = head.find('\n');
    while (lineStart != std::string::npos && lineStart + 1 < head.size()) {
        const std::size_t begin = lineStart + 1;
        const std::size_t end = head.find('\n', begin);
        std::string line = head.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string key = line.substr(0, colon);
            for (char& c : key)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // Leading spaces are trimmed but trailing ones are kept. The first matching line wins,
            // and an empty value gives "".
            const std::size_t value = line.find_first_not_of(' ', colon + 1);
            if (key == name)
                return value == std::string::npos ? std::string() : line.substr(value);
        }
        lineStart = end;
    }
    return std::nullopt;
}

} // namespace

// The clip is parsed once here and shared by every stream this server serves.
StreamServer::StreamServer(ReceiverState& state, int port, RequestObserver onRequest, Enigma2Streams enigma2)
    : state_(state), onRequest_(std::move(onRequest)), enigma2_(std::move(enigma2)), clip_(TransportClip::parse(streamClip()))
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        throw std::runtime_error(std::string("streaming port: cannot open a socket: ") + std::strerror(errno));
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 leaves the choice to the kernel; getsockname below reads back the number actually
    // bound.
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0
        || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const std::string reason = std::strerror(errno);
        ::close(listener_);
        throw std::runtime_error("cannot listen on 127.0.0.1 port " + std::to_string(port) + ": " + reason);
    }
    port_ = ntohs(address.sin_port);
    // Started only after port_ is set and the listener is ready.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

// The threads see stopping_ within one kStepMs. connections_ is changed only by the acceptor
// thread, so it is walked only after that thread is joined.
StreamServer::~StreamServer()
{
    stopping_ = true;
    acceptor_.join();
    for (Connection& connection : connections_)
        connection.thread.join();
    ::close(listener_);
}

void StreamServer::acceptLoop()
{
    while (!stopping_) {
        // Finished connections are reaped on every pass, which runs at least once per kStepMs, so
        // the list does not grow with past clients.
        connections_.remove_if([](Connection& connection) {
            if (!*connection.finished)
                return false;
            connection.thread.join();
            return true;
        });
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, kStepMs) <= 0)
            continue;
        const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        auto finished = std::make_shared<std::atomic<bool>>(false);
        // Each client gets its own thread, which closes its socket and only then sets the shared
        // finished flag that the reaper checks.
        connections_.push_back({std::thread([this, socket, finished] {
                                    serve(socket);
                                    ::shutdown(socket, SHUT_RDWR);
                                    ::close(socket);
                                    *finished = true;
                                }),
                                finished});
    }
}

void StreamServer::serve(int socket)
{
    const std::string head = readRequestHead(socket, stopping_);
    if (head.empty())
        return;
    auto [method, target] = requestLine(head);
    const std::optional<std::string> authorization = headerValue(head, "authorization");
    // A missing header differs from the expected value too, so it is refused as well.
    if (enigma2_.authorization && authorization != enigma2_.authorization) {
        if (onRequest_)
            onRequest_({method, target, false, authorization.has_value(), true});
        const std::string refusal = "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"streamserver\"\r\n"
                                    "Content-Length: 0\r\nConnection: close\r\n\r\n";
        ::send(socket, refusal.data(), refusal.size(), MSG_NOSIGNAL);
        return;
    }
    // The generation is taken first: a zap in between ends this stream at once rather than never.
    const std::uint64_t generation = state_.streamGeneration();
    // Enigma1 plays the current channel whatever the target is. In standby there is no channel, so
    // the connection closes without any reply.
    const std::optional<Channel> channel = enigma2_.channelFor ? enigma2_.channelFor(target) : state_.currentChannel();
    if (onRequest_)
        onRequest_({method, target, channel.has_value(), authorization.has_value(), false});
    if (channel)
        stream(socket, *channel, generation);
}

// False once the server stops or after any zap or power change bumps the generation.
bool StreamServer::current(std::uint64_t generation) const
{
    return !stopping_ && state_.streamGeneration() == generation;
}

void StreamServer::stream(int socket, const Channel& channel, std::uint64_t generation)
{
    // Sends everything, giving up when the client is gone or the stream is no longer current.
    auto sendAll = [&](const std::uint8_t* data, std::size_t size) {
        while (size > 0) {
            if (!current(generation))
                return false;
            pollfd p{socket, POLLOUT, 0};
            const int ready = ::poll(&p, 1, kStepMs);
            if (ready < 0 && errno != EINTR)
                return false;
            if (ready <= 0)
                continue;
            const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                    continue;
                return false;
            }
            data += sent;
            size -= static_cast<std::size_t>(sent);
        }
        return true;
    };

    if (!sendAll(reinterpret_cast<const std::uint8_t*>(kResponseHead), std::strlen(kResponseHead)))
        return;
    ChannelStream packets(clip_, channel);
    const auto start = Clock::now();
    while (current(generation)) {
        const ChannelStream::Burst burst = packets.next();
        // burst.due counts 90 kHz ticks, and ×100/9 turns them into microseconds. Example: 90000
        // ticks is 1,000,000 µs, and minus the 500 ms lead the burst goes out 0.5 s after the
        // start.
        const auto due = start + std::chrono::microseconds(burst.due * 100 / 9) - kLead;
        while (Clock::now() < due) {
            if (!current(generation))
                return;
            const Clock::duration wait = due - Clock::now();
            // Sleeps in slices of at most kStepMs so a zap or stop ends the stream promptly.
            std::this_thread::sleep_for(std::min<Clock::duration>(wait, std::chrono::milliseconds(kStepMs)));
        }
        if (!sendAll(burst.packets.data(), burst.packets.size()))
            return;
    }
}

} // namespace brisklet::sim
