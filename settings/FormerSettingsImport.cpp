// SPDX-License-Identifier: GPL-2.0-or-later
#include "settings/FormerSettingsImport.h"

#include "platform/Drive.h"
#include "platform/Failure.h"
#include "platform/Registry.h"
#include "platform/StoreFile.h"
#include "platform/TextCodec.h"
#include "settings/BouquetCache.h"
#include "settings/ConnectionSettings.h"

#include <optional>

namespace brisklet {

namespace {

const char* const kValueNames[] = {"IP", "port", "auth", "user", "pass", "lang0", "lang1", "lang2", "lang3"};

// The file's bytes when it is one we may trust; nothing when it is missing or untrusted.
std::optional<QByteArray> trustedBytes(const QString& folder, const QStringList& parts, bool& untrusted)
{
    // The read is done with StoreTrust::Unchecked, so trust is decided here instead: a file whose
    // owner or mode fails ownedByUserOrRoot falls through to the untrusted mark below.
    try {
        const std::optional<StoreFileContents> contents = readStoreFile(folder, parts, StoreTrust::Unchecked);
        // A missing file returns before the flag is set, so the caller neither imports it nor
        // lists it as passed over.
        if (!contents)
            return std::nullopt;
        if (ownedByUserOrRoot(contents->owner, contents->mode))
            return contents->bytes;
    } catch (const StoreFileRefused&) {
        // A link, pipe or device in a folder anyone could write: planted, never followed.
    }
    // This is reached both when the owner or mode check fails and when the read was refused. The
    // flag is only ever set to true, so the caller clears it before each file.
    untrusted = true;
    return std::nullopt;
}

} // namespace

// Any one of the nine values already in the user's store skips the whole import with nothing to
// say, the bouquet list included. This is what makes the import run once.
QString importFormerSettings(FileRegistry& store, const Drive& drive, const QString& formerFolder)
{
    for (const char* name : kValueNames)
        if (store.hasOwnEntry(kSettingsKey + QLatin1String(name)))
            return {};

    QStringList imported;
    QStringList passedOver;
    // A Failure or StoreFileRefused thrown by the store writes or by storeEntryExists ends the
    // import at once. Values written before it stay written, and the error line replaces the
    // summary.
    try {
        for (const char* name : kValueNames) {
            const QString valuePath = kSettingsKey + QLatin1String(name);
            bool untrusted = false;
            const std::optional<QByteArray> bytes =
                trustedBytes(formerFolder + QStringLiteral("/registry"), registryFileParts(valuePath), untrusted);
            if (bytes) {
                store.write(valuePath, decodeText(*bytes));
                imported.append(QLatin1String(name));
            } else if (untrusted) {
                passedOver.append(QLatin1String(name));
            }
        }
        // The list is copied only when the user's drive C has no entry at that path, so an
        // existing list is never overwritten.
        const QStringList cacheParts = drive.pathParts(kBouquetCacheFile);
        if (!storeEntryExists(drive.rootFolder(), cacheParts)) {
            bool untrusted = false;
            const std::optional<QByteArray> bytes =
                trustedBytes(formerFolder + QStringLiteral("/drive_c"), cacheParts, untrusted);
            if (bytes) {
                // The former file's bytes are written unchanged, with no decoding, unlike the
                // registry values above.
                replaceStoreFile(drive.rootFolder(), cacheParts, *bytes);
                imported.append(QStringLiteral("the bouquet list"));
            } else if (untrusted) {
                passedOver.append(QStringLiteral("the bouquet list"));
            }
        }
    } catch (const Failure& failure) {
        return QStringLiteral("Cannot import the settings of %1: %2").arg(formerFolder, failure.message());
    } catch (const StoreFileRefused& refused) {
        return QStringLiteral("Cannot import the bouquet list of %1 to %2").arg(formerFolder, refused.reason());
    }

    const QString notTaken = QStringLiteral("not taken, as another account could have changed them: ");
    // Example: if "IP" and "port" are imported and "pass" is passed over, the line reads "Imported
    // from F into S: IP, port; not taken, as another account could have changed them: pass".
    if (imported.isEmpty()) {
        if (passedOver.isEmpty())
            return {};
        return QStringLiteral("Nothing imported from %1: another account could have changed %2")
            .arg(formerFolder, passedOver.join(QStringLiteral(", ")));
    }
    QString line = QStringLiteral("Imported from %1 into %2: %3")
                       .arg(formerFolder, store.storeFolder(), imported.join(QStringLiteral(", ")));
    if (!passedOver.isEmpty())
        line += QStringLiteral("; ") + notTaken + passedOver.join(QStringLiteral(", "));
    return line;
}

} // namespace brisklet
