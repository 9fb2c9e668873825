// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Registry.h"

#include "platform/Failure.h"
#include "platform/LogCategories.h"
#include "platform/StoreFile.h"
#include "platform/TextCodec.h"

namespace brisklet {

QString Registry::read(const QString& valuePath) const
{
    // The location in the error is the one readIfPresent would have used.
    if (std::optional<QString> value = readIfPresent(valuePath))
        return *value;
    throw Failure(QStringLiteral("Cannot read the setting %1 from %2: it does not exist")
                      .arg(registryValueName(valuePath), locationOf(valuePath)));
}

// Example: "Soft\App\" gives ["Soft", "App", "@"]; an empty last part, meaning the key's default
// value, is stored under the name "@".
QStringList registryFileParts(const QString& valuePath)
{
    QStringList parts = valuePath.split(QLatin1Char('\\'));
    if (parts.last().isEmpty())
        parts.last() = QStringLiteral("@");
    return parts;
}

QString registryValueName(const QString& valuePath)
{
    // Example: "Soft\App\" gives "App", because empty parts are skipped; a path with no parts at
    // all is returned unchanged.
    const QStringList parts = valuePath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? valuePath : parts.last();
}

FileRegistry::FileRegistry(QString storeFolder, QString presetsFolder)
    : root_(std::move(storeFolder)), presets_(std::move(presetsFolder))
{
}

QString FileRegistry::filePath(const QString& valuePath) const
{
    return storeFilePath(root_, registryFileParts(valuePath));
}

bool FileRegistry::hasOwnEntry(const QString& valuePath) const
{
    return storeEntryExists(root_, registryFileParts(valuePath));
}

QString FileRegistry::locationOf(const QString& valuePath) const
{
    const QStringList parts = registryFileParts(valuePath);
    // The presets path is named only when the user's store lacks the entry and the presets have
    // it; otherwise the user's path is named, even if neither holds the entry.
    if (!presets_.isEmpty() && !storeEntryExists(root_, parts) && storeEntryExists(presets_, parts))
        return storeFilePath(presets_, parts);
    return storeFilePath(root_, parts);
}

std::optional<QString> FileRegistry::readIfPresent(const QString& valuePath) const
{
    const QStringList parts = registryFileParts(valuePath);
    try {
        // The user's own store wins; the presets are read only when it has no entry, and are read
        // as administered files.
        std::optional<StoreFileContents> contents = readStoreFile(root_, parts);
        if (!contents && !presets_.isEmpty()) {
            contents = readStoreFile(presets_, parts, StoreTrust::Administered);
        }
        if (!contents) {
            qCDebug(storeLog) << "no setting" << registryValueName(valuePath);
            return std::nullopt;
        }
        qCDebug(storeLog) << "read setting" << registryValueName(valuePath);
        return decodeText(contents->bytes);
    } catch (const StoreFileRefused& refused) {
        throw Failure(QStringLiteral("Cannot read the setting %1 from %2").arg(registryValueName(valuePath), refused.reason()));
    }
}

void FileRegistry::write(const QString& valuePath, const QString& value)
{
    const QByteArray bytes = value.toUtf8();
    // The size is checked on the UTF-8 bytes, the form that is stored, before anything is written.
    if (bytes.size() > kStoreFileLimit) // the next start would refuse to read it
        throw Failure(QStringLiteral("Cannot write the setting %1: its value is larger than 1 MiB, so nothing was written")
                          .arg(registryValueName(valuePath)));
    try {
        // Writes go only to the user's store, never to the presets, so an own entry then hides any
        // preset.
        replaceStoreFile(root_, registryFileParts(valuePath), bytes);
        qCDebug(storeLog) << "wrote setting" << registryValueName(valuePath);
    } catch (const StoreFileRefused& refused) {
        throw Failure(QStringLiteral("Cannot write the setting %1 to %2").arg(registryValueName(valuePath), refused.reason()));
    }
}

} // namespace brisklet
