// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/MacAddress.h"

#include <QStringList>
#include <algorithm>

namespace brisklet {

std::optional<MacAddress> parseMacAddress(const QString& text)
{
    const QString trimmed = text.trimmed();
    // 17 characters are six pairs and five separators, as in `00:1A:2B:3C:4D:5E`.
    if (trimmed.size() != 17)
        return std::nullopt;
    // The separator is taken from the third character. Mixed separators then leave pieces of the
    // wrong size or count, and the text is refused.
    const QChar separator = trimmed.at(2);
    if (separator != QLatin1Char(':') && separator != QLatin1Char('-'))
        return std::nullopt;
    const QStringList pairs = trimmed.split(separator);
    if (pairs.size() != 6)
        return std::nullopt;
    MacAddress mac{};
    for (int i = 0; i < 6; ++i) {
        const QString& pair = pairs.at(i);
        // QChar::isDigit() also accepts digits of other scripts; the code point checks below keep
        // those out.
        const auto isHex = [](QChar c) { return c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')); };
        // toUInt alone would take "+1" or " 1"; only two hex digits are a pair.
        if (pair.size() != 2 || !isHex(pair.at(0)) || !isHex(pair.at(1)) || pair.at(0).unicode() > 0x7f
            || pair.at(1).unicode() > 0x7f)
            return std::nullopt;
        mac[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(pair.toUInt(nullptr, 16));
    }
    return mac;
}

QString macAddressText(const MacAddress& mac)
{
    QStringList pairs;
    for (const std::uint8_t byte : mac)
        pairs.append(QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper());
    return pairs.join(QLatin1Char(':'));
}

bool isPlaceholderMac(const MacAddress& mac)
{
    // Both `00:00:00:00:00:00` and `FF:FF:FF:FF:FF:FF` count as placeholders.
    return std::all_of(mac.begin(), mac.end(), [](std::uint8_t b) { return b == 0; })
        || std::all_of(mac.begin(), mac.end(), [](std::uint8_t b) { return b == 0xff; });
}

std::optional<QString> usableMacAddress(const QString& text)
{
    const std::optional<MacAddress> mac = parseMacAddress(text);
    if (!mac || isPlaceholderMac(*mac))
        return std::nullopt;
    // The result is normalized, so `00-1a-2b-3c-4d-5e` gives `00:1A:2B:3C:4D:5E`.
    return macAddressText(*mac);
}

} // namespace brisklet
