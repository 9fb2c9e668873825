// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/CredentialPlaylist.h"

#include "platform/Failure.h"

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brisklet {

namespace {

const char* const kPlayerGroupAsRoot = "nogroup"; // the group the player wrapper runs players in
const QString kFileName = QStringLiteral("stream.m3u");

bool runningAsRoot()
{
    return geteuid() == 0;
}

[[noreturn]] void fail(const QString& path, const QString& what)
{
    throw Failure(QStringLiteral("Cannot write the player's playlist %1: %2 (%3)")
                      .arg(path, what, QString::fromLocal8Bit(std::strerror(errno))));
}

// The group that may read the playlist: the player's, when we are root; otherwise none.
gid_t readerGroup()
{
    if (!runningAsRoot())
        return getegid();
    const group* players = getgrnam(kPlayerGroupAsRoot);
    return players ? players->gr_gid : getegid();
}

// A folder of ours alone: made when missing; an existing one must be a real folder of this
// account (no link), and is then given exactly the modes it needs.
void prepareFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    const mode_t mode = runningAsRoot() ? 0750 : 0700;
    if (::mkdir(path.constData(), mode) != 0 && errno != EEXIST)
        fail(folder, QStringLiteral("the folder cannot be made"));
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        fail(folder, QStringLiteral("the folder cannot be read"));
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid())
        fail(folder, QStringLiteral("it is not a folder of this account"));
    if (::chown(path.constData(), geteuid(), readerGroup()) != 0 || ::chmod(path.constData(), mode) != 0)
        fail(folder, QStringLiteral("the folder's owner or modes cannot be set"));
}

} // namespace

CredentialPlaylist::CredentialPlaylist(QString folder) : folder_(std::move(folder)) {}

QString CredentialPlaylist::defaultFolder()
{
    if (runningAsRoot())
        return QStringLiteral("/run/brisklet");
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/brisklet");
}

QString CredentialPlaylist::write(const QString& url)
{
    if (folder_.isEmpty())
        folder_ = defaultFolder();
    prepareFolder(folder_);
    const QString target = folder_ + QLatin1Char('/') + kFileName;
    QByteArray temporary = QFile::encodeName(folder_ + QStringLiteral("/.stream-XXXXXX"));
    // mkstemp makes the file 0600 and never follows a link planted under its name.
    const int file = ::mkstemp(temporary.data());
    if (file < 0)
        fail(target, QStringLiteral("no file can be made"));
    const QByteArray content = "#EXTM3U\n" + url.toUtf8() + '\n';
    const bool written = ::write(file, content.constData(), static_cast<size_t>(content.size())) == content.size()
        && ::fchown(file, geteuid(), readerGroup()) == 0 && ::fchmod(file, runningAsRoot() ? 0640 : 0600) == 0
        && ::fsync(file) == 0;
    ::close(file);
    if (!written || ::rename(temporary.constData(), QFile::encodeName(target).constData()) != 0) {
        ::unlink(temporary.constData());
        fail(target, QStringLiteral("it cannot be written"));
    }
    return target;
}

} // namespace brisklet
