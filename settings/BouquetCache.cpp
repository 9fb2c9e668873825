#include "settings/BouquetCache.h"

#include "platform/Drive.h"
#include "platform/Failure.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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
    const QString path = drive_.localPath(kBouquetCacheFile);
    // A folder (or a pipe, which would block the start-up) at the path is no file.
    if (!QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, false};
    const QByteArray bytes = file.read(kMaxBouquetCacheBytes);
    const bool whole = file.error() == QFileDevice::NoError && file.atEnd();
    BouquetCacheLines lines = parseBouquetCache(bytes);
    return {std::move(lines.items), whole, lines.leftOut};
}

void BouquetCache::save(const QStringList& items) const
{
    const QString folder = drive_.localPath(kBouquetCacheFolder);
    const QString path = drive_.localPath(kBouquetCacheFile);
    const auto refuse = [](const QString& what, const QString& why) {
        return Failure(QStringLiteral("Cannot save the bouquet list: %1 %2").arg(what, why));
    };
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw refuse(QStringLiteral("cannot create the folder"), kBouquetCacheFolder);
    QSaveFile file(path);
    // Unbuffered, so a short write shows at once and never reaches commit().
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw refuse(kBouquetCacheFile, file.errorString());
    const QByteArray bytes = formatBouquetCache(items);
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw refuse(kBouquetCacheFile, file.errorString());
}

} // namespace brisklet
