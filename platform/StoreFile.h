// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>
#include <sys/types.h>

#include "platform/StrictModes.h"

namespace brisklet {

// Files of the program's own stores (settings values, the bouquet list), reached from a store
// folder through folders named by `parts`. Only regular files count: a symbolic link, named pipe,
// device or folder where a folder or the file belongs is refused, never followed, never waited on.

inline constexpr qint64 kStoreFileLimit = 1024 * 1024;

// Why a store file could not be read or written, in words for the user ("it is a named pipe").
class StoreFileRefused : public std::runtime_error {
public:
    explicit StoreFileRefused(const QString& reason) : std::runtime_error(reason.toStdString()) {}
    QString reason() const { return QString::fromUtf8(what()); }
};

// How far a store is trusted, and so what is checked on the way to its files.
enum class StoreTrust {
    // The user's own store: the folders above it must be safe (see StrictModes.h); the store
    // folder and everything below it must belong to the user, and folders found open to others
    // are made 0700 again.
    Own,
    // An administrator's presets, or an installed program's files: safe folders above, and every
    // folder and file from the store folder down belongs to root or the user and is writable by
    // no one else.
    Administered,
    // A place whose owners the caller judges itself (the former machine-wide folder): only the
    // rules above hold (no link, pipe or device, size limit).
    Unchecked,
};

struct StoreFileContents {
    QByteArray bytes;
    uid_t owner = 0;
    mode_t mode = 0; // permission bits
};

// The file's bytes, or nothing when it or one of its folders does not exist.
// Throws StoreFileRefused for anything but a regular file of at most kStoreFileLimit bytes.
std::optional<StoreFileContents> readStoreFile(const QString& storeFolder, const QStringList& parts,
                                               StoreTrust trust = StoreTrust::Own);

// True when something, of whatever kind, stands at the path (a dangling link too).
bool storeEntryExists(const QString& storeFolder, const QStringList& parts);

// Replaces the file at once with `bytes`: a new file (mode 0600) is written, flushed to disk
// and renamed over the old one, so a failure leaves the old file whole. Missing folders,
// the store folder's own included, are made with mode 0700. Always the user's own store.
// Throws StoreFileRefused, also for more than kStoreFileLimit bytes, before anything is written.
void replaceStoreFile(const QString& storeFolder, const QStringList& parts, const QByteArray& bytes);

// The names of the folders directly inside the folder that `parts` leads to (none: the store
// folder itself), in no particular order; links and anything else that is no folder left out.
// Empty when it does not exist. Throws StoreFileRefused as readStoreFile does.
QStringList storeSubfolders(const QString& storeFolder, const QStringList& parts = {});

// Renames the entry `from` to `to` inside the folder that `parts` leads to, never over an entry
// that exists, and never following a link. Throws StoreFileRefused.
void renameStoreEntry(const QString& storeFolder, const QStringList& parts, const QString& from, const QString& to);

// Removes the folder `name` inside the folder that `parts` leads to, with the files, links and
// pipes in it (none of them followed or opened); a folder inside it is refused, so nothing
// beyond one level is ever removed. Nothing happens when it does not exist. Throws
// StoreFileRefused.
void removeStoreFolder(const QString& storeFolder, const QStringList& parts, const QString& name);

// The local path of a store file, for messages.
QString storeFilePath(const QString& storeFolder, const QStringList& parts);

} // namespace brisklet
