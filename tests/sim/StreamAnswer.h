// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace brisklet::sim {

// The start of what the streaming port answers to one request.
inline std::string streamAnswer(int port, const std::string& head)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        // A refused connection and a server that closes without sending both give an empty string.
        return {};
    }
    ::send(socket, head.data(), head.size(), 0);
    std::string answer;
    char buffer[512];
    // Stops once at least 600 bytes are in. Each recv adds up to 512, so the answer can hold up to
    // 1111 bytes, for example 512 + 512 = 1024.
    while (answer.size() < 600) {
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(socket);
    return answer;
}

} // namespace brisklet::sim
