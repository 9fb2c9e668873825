#include "settings/BouquetCache.h"

#include "platform/Drive.h"
#include "platform/Failure.h"
#include "platform/StoreFile.h"
#include "platform/TextCodec.h"

#include <QFileInfo>

namespace brisklet {

QStringList parseBouquetCache(const QByteArray& bytes)
{
    const QString text = decodeText(bytes);
    QStringList items;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('\r'))
            continue;
        items.append(text.mid(lineStart, i - lineStart));
        if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
        lineStart = i + 1;
    }
    if (lineStart < text.size())
        items.append(text.mid(lineStart));
    return items;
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
        return {parseBouquetCache(contents->bytes), true};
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
