// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/CredentialPlaylist.h"

#include "platform/Failure.h"
#include "platform/LocalPath.h"
#include "platform/StartedPrograms.h"

#include <QByteArray>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brisklet {

namespace {

// This name is valid only while the descriptor from takeFile() ends up as descriptor 3 in the
// player.
const QString kPlayerName = QStringLiteral("fd://3");

// errno is read when the message is built, so call this straight after the failing system call.
// The message carries the folder and the reason, never the address.
[[noreturn]] void fail(const QString& folder, const QString& what)
{
    throw Failure(QStringLiteral("Cannot write the player's playlist in %1: %2 (%3)")
                      .arg(folder, what, QString::fromLocal8Bit(std::strerror(errno))));
}

// A real folder of this account (no link), made when missing, which no other account may write.
void prepareFolder(const QString& folder)
{
    const QByteArray path = localPath(folder);
    // An existing entry (EEXIST) is accepted here; the lstat check below then decides whether it
    // may be used.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        fail(folder, QStringLiteral("the folder cannot be made"));
    struct stat info {};
    // lstat, not stat: a link is not followed, so it fails the S_ISDIR test instead of passing as
    // its target.
    if (::lstat(path.constData(), &info) != 0)
        fail(folder, QStringLiteral("the folder cannot be read"));
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        fail(folder, QStringLiteral("it is not a folder of this account"));
    // Clears group and other write bits and anything above 0755, e.g. 0777 becomes 0755; a folder
    // without those bits is left untouched.
    if ((info.st_mode & 022) != 0 && ::chmod(path.constData(), info.st_mode & 0755 & ~022) != 0)
        fail(folder, QStringLiteral("the folder's modes cannot be set"));
}

} // namespace

CredentialPlaylist::CredentialPlaylist(QString folder) : folder_(std::move(folder))
{
    // Earlier versions kept the playlist by name until the next one replaced it.
    const QString leftOverIn = folder_.isEmpty() ? defaultFolder() : folder_;
    struct stat info {};
    const QByteArray leftOver = localPath(leftOverIn + QStringLiteral("/stream.m3u"));
    // Only a file owned by this account is removed; lstat means a link is unlinked itself, not its
    // target.
    if (::lstat(leftOver.constData(), &info) == 0 && info.st_uid == ::geteuid())
        ::unlink(leftOver.constData());
}

QString CredentialPlaylist::defaultFolder()
{
    return StartedPrograms::defaultFolder();
}

QString CredentialPlaylist::write(const QString& url)
{
    // Drops a playlist never taken, so a failed write leaves file_ empty rather than stale.
    file_.reset();
    if (folder_.isEmpty())
        folder_ = defaultFolder();
    prepareFolder(folder_);
    const QByteArray folder = localPath(folder_);
    // O_TMPFILE makes the file with no name in the folder; file systems without it fail here and
    // take the named fallback.
    Descriptor file(::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!file.valid()) {
        // A file system without nameless files: the name lasts only until it is opened.
        QByteArray name = folder + "/.stream-XXXXXX";
        file = Descriptor(::mkostemp(name.data(), O_CLOEXEC)); // 0600, never through a link
        if (!file.valid())
            fail(folder_, QStringLiteral("no file can be made"));
        ::unlink(name.constData());
    }
    const QByteArray content = "#EXTM3U\n" + url.toUtf8() + '\n';
    // A short write counts as failure. Rewinding matters because the player shares this file
    // offset and must read from the start.
    if (::fchmod(file.get(), 0600) != 0
        || ::write(file.get(), content.constData(), static_cast<size_t>(content.size())) != content.size()
        || ::lseek(file.get(), 0, SEEK_SET) != 0)
        fail(folder_, QStringLiteral("it cannot be written"));
    // Kept open until takeFile() passes it to the next player start.
    file_ = std::move(file);
    return kPlayerName;
}

} // namespace brisklet
