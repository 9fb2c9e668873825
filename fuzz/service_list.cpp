// SPDX-License-Identifier: GPL-2.0-or-later
// A getServices reply and a selected item (the input's first line): both list rules and the
// reference lookup, which must agree with a plain search of each line in turn; and the Enigma1
// reader, whose items are the list rules' items, names cut where they are longer than any box's.
#include "fuzz/FuzzTarget.h"
#include "platform/ListLimit.h"
#include "platform/TextCodec.h"
#include "receiver/ServiceList.h"

#include <optional>

namespace {

std::optional<QString> lineByLineReference(const QString& servList, const QString& selected)
{
    qsizetype start = 0;
    for (qsizetype end = servList.indexOf(u'\n'); end != -1; end = servList.indexOf(u'\n', start)) {
        const QStringView line = QStringView(servList).sliced(start, end - start);
        const qsizetype found = line.indexOf(selected);
        if (found > 0)
            return line.first(found - 1).toString();
        start = end + 1;
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = brisklet::decodeText(fuzzBytes(data, size));
    const qsizetype firstLineEnd = text.indexOf(u'\n');
    const QString selected = firstLineEnd < 0 ? text : text.first(firstLineEnd);
    const QString servList = firstLineEnd < 0 ? QString() : text.mid(firstLineEnd + 1);

    for (const QString& separator : {brisklet::kBouquetSeparator, brisklet::kChannelSeparator}) {
        const QStringList items = brisklet::ServiceListItems(servList, separator);
        FUZZ_CHECK(items.size() == std::min(brisklet::ServiceListLineCount(servList), brisklet::kMaxListItems));
    }
    const QStringList channelItems = brisklet::ServiceListItems(servList, brisklet::kChannelSeparator);
    const brisklet::ItemList<brisklet::Service> channels = brisklet::ReadEnigma1Channels(servList);
    FUZZ_CHECK(channels.items.size() == channelItems.size());
    for (qsizetype i = 0; i < channels.items.size(); ++i) {
        const brisklet::Service& service = channels.items[i];
        const QString shown = service.kind == brisklet::ServiceKind::Marker
            ? QStringLiteral("-- ") + service.name + QStringLiteral(" --")
            : service.name;
        FUZZ_CHECK(service.name.size() <= brisklet::kMaxEnigma1NameChars);
        FUZZ_CHECK(shown == channelItems[i] || channelItems[i].size() > brisklet::kMaxEnigma1NameChars);
    }
    const brisklet::ItemList<brisklet::Bouquet> bouquets = brisklet::ReadEnigma1Bouquets(servList);
    FUZZ_CHECK(bouquets.items.size() == std::min(brisklet::ServiceListLineCount(servList), brisklet::kMaxListItems));

    const std::optional<QString> reference = brisklet::FindServiceReference(servList, selected);
    if (!selected.isEmpty() && selected.size() * servList.size() < 50'000'000) // the plain search is quadratic
        FUZZ_CHECK(reference == lineByLineReference(servList, selected));
    return 0;
}
