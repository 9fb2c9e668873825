// SPDX-License-Identifier: GPL-2.0-or-later
// The bouquet cache file as it may lie on disk: read into at most a list's worth of items, and
// a list written out reads back as the same items (as long as none holds a CR).
#include "fuzz/FuzzTarget.h"
#include "platform/ListLimit.h"
#include "settings/BouquetCache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const brisklet::BouquetCacheLines lines = brisklet::parseBouquetCache(fuzzBytes(data, size));
    FUZZ_CHECK(lines.items.size() <= brisklet::kMaxListItems);
    bool anyCarriageReturn = false;
    for (const QString& item : lines.items)
        anyCarriageReturn = anyCarriageReturn || item.contains(u'\r');
    if (!anyCarriageReturn && lines.leftOut == 0)
        FUZZ_CHECK(brisklet::parseBouquetCache(brisklet::formatBouquetCache(lines.items)).items == lines.items);
    return 0;
}
