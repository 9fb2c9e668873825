// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/MacAddress.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace brisklet {

// Wake-on-LAN: a box in deep standby keeps only its network card listening, for a "magic
// packet" sent by UDP to the network it is on. Addresses here are IPv4, in host byte order.

inline constexpr std::uint16_t kDefaultWakePort = 9; // the discard port, where cards listen

// Six bytes 0xFF, then the card's address sixteen times: 102 bytes.
QByteArray magicPacket(const MacAddress& mac);

struct LocalNetwork {
    std::uint32_t address = 0;
    std::uint32_t netmask = 0;
    std::uint32_t broadcast = 0; // 0 when the interface has none
};

// The IPv4 networks of the machine's interfaces that are up.
std::vector<LocalNetwork> localNetworks();

// Where a packet for a box at `receiver` goes: the box itself when it is on loopback (a
// simulated box, say); else the broadcast address of the first network that holds it, as a
// sleeping card answers no address of its own; else, with no such network, the box's own
// address, for a router that forwards it.
std::uint32_t wakeDestinationFor(std::uint32_t receiver, const std::vector<LocalNetwork>& networks);

// The IPv4 address of a host given by number or by name. Throws Failure when it has none.
std::uint32_t resolveIpv4(const QString& host);

QString ipv4Text(std::uint32_t address);

// Where the packets for one box go, decided once before they are sent.
struct WakeTarget {
    std::uint32_t address = 0;
    std::uint16_t port = kDefaultWakePort;
};

// The target for a box at `receiverAddress`: `wakeAddress` (resolved) when given, else
// wakeDestinationFor() of the box's address. Throws Failure when a name does not resolve.
WakeTarget wakeTargetFor(const QString& receiverAddress, const QString& wakeAddress, std::uint16_t port);

// Sends one magic packet by UDP, broadcast allowed. Throws Failure when it cannot be sent.
void sendMagicPacket(const WakeTarget& target, const MacAddress& mac);

} // namespace brisklet
