// SPDX-License-Identifier: GPL-2.0-or-later
// A getServices reply and a selected item (the input's first line): both list rules and the
// reference lookup, which must agree with a plain search of each line in turn.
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
    const std::optional<QString> reference = brisklet::FindServiceReference(servList, selected);
    if (!selected.isEmpty() && selected.size() * servList.size() < 50'000'000) // the plain search is quadratic
        FUZZ_CHECK(reference == lineByLineReference(servList, selected));
    return 0;
}
