// SPDX-License-Identifier: GPL-2.0-or-later
#include "settings/BouquetCache.h"

#include "platform/Drive.h"
#include "platform/Failure.h"
#include "platform/LogCategories.h"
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
        qCDebug(storeLog) << "read the bouquet list:" << lines.items.size() << "items";
        return {std::move(lines.items), true, lines.leftOut};
    } catch (const StoreFileRefused&) {
        // A folder at the path is no cache file, as on a first run; a link, pipe or device is
        // one that cannot be read.
        const QFileInfo entry(drive_.localPath(kBouquetCacheFile));
        return {{}, entry.isDir() && !entry.isSymLink()};
    }
}

qsizetype BouquetCache::save(const QStringList& items) const
{
    // A file the next start would refuse to read would cost the user the stored settings too.
    QByteArray bytes = formatBouquetCache(items);
    qsizetype kept = items.size();
    if (bytes.size() > kStoreFileLimit) {
        // The most leading items that fit: a longer list never takes fewer bytes.
        qsizetype fits = 0;
        qsizetype tooMany = items.size();
        while (tooMany - fits > 1) {
            const qsizetype middle = fits + (tooMany - fits) / 2;
            (formatBouquetCache(items.first(middle)).size() <= kStoreFileLimit ? fits : tooMany) = middle;
        }
        kept = fits;
        bytes = formatBouquetCache(items.first(kept));
    }
    try {
        replaceStoreFile(drive_.rootFolder(), drive_.pathParts(kBouquetCacheFile), bytes);
        qCDebug(storeLog) << "wrote the bouquet list:" << kept << "items";
    } catch (const StoreFileRefused& refused) {
        throw Failure(QStringLiteral("Cannot save the bouquet list to ") + refused.reason());
    }
    return items.size() - kept;
}

} // namespace brisklet
