// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace brisklet {

// A network card's hardware address, as Wake-on-LAN needs it.
using MacAddress = std::array<std::uint8_t, 6>;

// Six pairs of hex digits, all separated by ':' or all by '-' ("00:1a:2B:3c:4D:5e"), blanks
// around them allowed; nothing for anything else.
std::optional<MacAddress> parseMacAddress(const QString& text);

// The form the program stores and shows: upper-case pairs joined by ':'.
QString macAddressText(const MacAddress& mac);

// An address a box may give that belongs to no card (all zeros, or the broadcast address of
// all ones): waking by it could never reach the box.
bool isPlaceholderMac(const MacAddress& mac);

// The stored form of what a box or the user gave, when it is a card's address; nothing else.
std::optional<QString> usableMacAddress(const QString& text);

} // namespace brisklet
