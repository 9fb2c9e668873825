// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/StrictModes.h"

#include "platform/LocalPath.h"

#include <QByteArrayList>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace brisklet {

namespace {

// The canonical form of the longest part of `path` that exists, and whether a part was cut.
std::optional<QByteArray> canonicalExistingPart(QByteArray path, bool& cut)
{
    // `cut` stays false only when the whole path resolves at once. Each step up sets it, which
    // tells the caller that the end of the path is missing.
    cut = false;
    for (;;) {
        char resolved[PATH_MAX];
        if (::realpath(path.constData(), resolved))
            return QByteArray(resolved);
        // Any other error, such as a denied search or a link loop, gives up, because the part that
        // exists cannot be told.
        if (errno != ENOENT && errno != ENOTDIR)
            return std::nullopt;
        const qsizetype slash = path.lastIndexOf('/');
        // Example: "/a/b/c", where only "/a" exists, is tried as "/a/b" and then as "/a". A slash
        // at index 0 leaves "/".
        if (slash <= 0) {
            path = "/";
        } else {
            path.truncate(slash);
        }
        cut = true;
    }
}

bool isUserOrRoot(uid_t owner)
{
    return owner == 0 || owner == ::geteuid();
}

} // namespace

bool ownedByUserOrRoot(uid_t owner, mode_t mode)
{
    return isUserOrRoot(owner) && (mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::optional<QString> writableByOthers(const QString& path, const QString& home, bool checkPathItself)
{
    const QByteArray local = localPath(path);
    if (!local.startsWith('/'))
        return path + QStringLiteral(": not an absolute path");
    bool cut = false;
    const std::optional<QByteArray> canonical = canonicalExistingPart(local, cut);
    if (!canonical)
        return path + QStringLiteral(": cannot be looked up");
    bool homeCut = false;
    const std::optional<QByteArray> canonicalHome =
        home.startsWith(QLatin1Char('/')) ? canonicalExistingPart(localPath(home), homeCut) : std::nullopt;
    // The added '/' keeps "/home/alice" from counting as inside a home of "/home/al".
    const bool insideHome = canonicalHome && !homeCut
        && (*canonical == *canonicalHome || canonical->startsWith(QByteArray(*canonicalHome + '/')) || *canonicalHome == "/");

    QByteArray entry = *canonical;
    // When the end of the path is missing, the deepest folder that exists is judged as holding an
    // entry the user would make.
    uid_t childOwner = ::geteuid(); // what is missing below is made by the user
    bool first = true;
    for (;;) {
        struct stat status {};
        if (::lstat(entry.constData(), &status) != 0)
            return pathFromLocal(entry) + QStringLiteral(": cannot be looked up");
        // After a cut, the first entry is a folder above the missing part, so it is judged even
        // with checkPathItself false.
        const bool judged = !first || cut || checkPathItself;
        const bool stickyOfRoot = S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) && status.st_uid == 0;
        // The sticky-bit exception covers only a folder above the entry, and only when that entry
        // belongs to root or the user.
        if (judged && !ownedByUserOrRoot(status.st_uid, status.st_mode)
            && !(stickyOfRoot && isUserOrRoot(childOwner) && (!first || cut))) {
            return pathFromLocal(entry) + (isUserOrRoot(status.st_uid)
                                               ? QStringLiteral(": another account may write to it")
                                               : QStringLiteral(": it belongs to another account"));
        }
        childOwner = status.st_uid;
        first = false;
        if (entry == "/" || (insideHome && entry == *canonicalHome))
            return std::nullopt;
        const qsizetype slash = entry.lastIndexOf('/');
        entry.truncate(slash == 0 ? 1 : slash);
    }
}

} // namespace brisklet
