#include "settings/BouquetCache.h"

#include "platform/Drive.h"
#include "platform/Failure.h"
#include "platform/StoreFile.h"
#include "platform/TextCodec.h"

#include <QFileInfo>

namespace brisklet {

BouquetCacheLines parseBouquetCache(const QByteArray& bytes)
{
    const QString text = decodeText(bytes);
    BouquetCacheLines lines;
    const auto add = [&lines](QString item) {
        if (lines.items.size() < kMaxListItems)
            lines.items.append(std::move(item));
        else
            ++lines.leftOut;
    };
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('\r'))
            continue;
        add(lines.items.size() < kMaxListItems ? text.mid(lineStart, i - lineStart) : QString());
        if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
        lineStart = i + 1;
    }
    if (lineStart < text.size())
        add(text.mid(lineStart));
    return lines;
}

QByteArray formatBouquetCache(const QStringList& items)
{
    QString text;
    for (const QString& item : items)
        text += item + QLatin1String("\r\n");
    return encodeText(text);
}

BouquetCacheLoad BouquetCache::load() const
{
    const QStringList parts = drive_.pathParts(kBouquetCacheFile);
    try {
        const std::optional<StoreFileContents> contents = readStoreFile(drive_.rootFolder(), parts);
        if (!contents)
            return {};
        BouquetCacheLines lines = parseBouquetCache(contents->bytes);
        return {std::move(lines.items), true, lines.leftOut};
    } catch (const StoreFileRefused&) {
        // A folder at the path is no cache file, as on a first run; a link, pipe or device is
        // one that cannot be read.
        const QFileInfo entry(drive_.localPath(kBouquetCacheFile));
        return {{}, entry.isDir() && !entry.isSymLink()};
    }
}

void BouquetCache::save(const QStringList& items) const
{
    try {
        replaceStoreFile(drive_.rootFolder(), drive_.pathParts(kBouquetCacheFile), formatBouquetCache(items));
    } catch (const StoreFileRefused& refused) {
        throw Failure(QStringLiteral("Cannot save the bouquet list to ") + refused.reason());
    }
}

} // namespace brisklet
