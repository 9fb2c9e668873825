// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/WakeOnLan.h"

#include "platform/Descriptor.h"
#include "platform/Failure.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace brisklet {

namespace {

constexpr std::uint32_t kLoopbackNet = 0x7f000000;
constexpr std::uint32_t kLoopbackMask = 0xff000000;

std::uint32_t hostOrder(const sockaddr* address)
{
    // Reads the address as IPv4. Callers pass only interface entries filtered to AF_INET, or
    // results asked for with AF_INET.
    return ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
}

} // namespace

QByteArray magicPacket(const MacAddress& mac)
{
    QByteArray packet(6, '\xff');
    // 6 + 16 × 6 = 102 bytes, reserved so that the sixteen appends do not grow the buffer again.
    packet.reserve(6 + 16 * 6);
    for (int i = 0; i < 16; ++i)
        packet.append(reinterpret_cast<const char*>(mac.data()), static_cast<qsizetype>(mac.size()));
    return packet;
}

std::vector<LocalNetwork> localNetworks()
{
    std::vector<LocalNetwork> networks;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return networks;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // ifa_addr can be null for some interfaces, so it is tested before its family is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_netmask || !(entry->ifa_flags & IFF_UP))
            continue;
        LocalNetwork network{hostOrder(entry->ifa_addr), hostOrder(entry->ifa_netmask), 0};
        // Without the broadcast flag, as on point-to-point links, broadcast stays 0 and
        // wakeDestinationFor passes the network over.
        if ((entry->ifa_flags & IFF_BROADCAST) && entry->ifa_broadaddr)
            network.broadcast = hostOrder(entry->ifa_broadaddr);
        networks.push_back(network);
    }
    ::freeifaddrs(list);
    return networks;
}

std::uint32_t wakeDestinationFor(std::uint32_t receiver, const std::vector<LocalNetwork>& networks)
{
    if ((receiver & kLoopbackMask) == kLoopbackNet)
        return receiver;
    for (const LocalNetwork& network : networks) {
        // A /32 or /31 "network" holds no broadcast address of its own worth sending to.
        if (network.broadcast != 0 && network.netmask != 0 && (network.address & network.netmask) == (receiver & network.netmask))
            return network.broadcast;
    }
    return receiver;
}

std::uint32_t resolveIpv4(const QString& host)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const QByteArray name = host.trimmed().toUtf8();
    // A name with an embedded NUL would be cut short as a C string, so it is refused like an empty
    // one, without calling getaddrinfo.
    const int error = name.isEmpty() || name.contains('\0') ? EAI_NONAME : ::getaddrinfo(name.constData(), nullptr, &hints, &found);
    if (error != 0 || !found)
        throw Failure(QStringLiteral("Cannot wake the receiver: %1 has no IPv4 address (%2)")
                          .arg(host, QString::fromLocal8Bit(::gai_strerror(error != 0 ? error : EAI_NONAME))));
    // Only the first result is taken.
    const std::uint32_t address = hostOrder(found->ai_addr);
    ::freeaddrinfo(found);
    return address;
}

QString ipv4Text(std::uint32_t address)
{
    return QStringLiteral("%1.%2.%3.%4").arg(address >> 24).arg((address >> 16) & 0xff).arg((address >> 8) & 0xff).arg(address & 0xff);
}

WakeTarget wakeTargetFor(const QString& receiverAddress, const QString& wakeAddress, std::uint16_t port)
{
    if (!wakeAddress.trimmed().isEmpty())
        return {resolveIpv4(wakeAddress), port};
    return {wakeDestinationFor(resolveIpv4(receiverAddress), localNetworks()), port};
}

void sendMagicPacket(const WakeTarget& target, const MacAddress& mac)
{
    const QString where = ipv4Text(target.address) + QLatin1Char(':') + QString::number(target.port);
    const auto fail = [&where](int error) {
        return Failure(QStringLiteral("Cannot send the wake-up packet to %1: %2").arg(where, QString::fromLocal8Bit(std::strerror(error))));
    };
    // SOCK_CLOEXEC keeps the socket out of any program started later with exec.
    Descriptor socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket.valid())
        throw fail(errno);
    const int yes = 1;
    // The kernel refuses a send to a broadcast address unless SO_BROADCAST is set.
    if (::setsockopt(socket.get(), SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes) != 0)
        throw fail(errno);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(target.port);
    to.sin_addr.s_addr = htonl(target.address);
    const QByteArray packet = magicPacket(mac);
    const ssize_t sent = ::sendto(socket.get(), packet.constData(), static_cast<size_t>(packet.size()), 0,
                                  reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (sent < 0)
        throw fail(errno);
    // A datagram goes out whole or fails, so a short count is reported apart from an errno
    // failure.
    if (sent != packet.size())
        throw Failure(QStringLiteral("Cannot send the wake-up packet to %1: it went out cut short").arg(where));
}

} // namespace brisklet
