// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/StoreFile.h"

#include "platform/Descriptor.h"
#include "platform/LocalPath.h"
#include "platform/UserFolders.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace brisklet {

namespace {

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("a file");
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void refuse(const QString& path, const QString& what)
{
    throw StoreFileRefused(path + QStringLiteral(": ") + what);
}

// Why opening `name` in `folder` without following a link failed: a link says so by name.
[[noreturn]] void refuseOpen(int folder, const char* name, const QString& path, int error, bool wantFolder)
{
    // ELOOP comes from O_NOFOLLOW meeting a link, ENOTDIR from O_DIRECTORY meeting something else.
    // The entry is then named by kind, such as "it is a symbolic link, not a folder". Otherwise,
    // or when fstatat fails, the system's reason is given.
    struct stat entry {};
    if ((error == ELOOP || error == ENOTDIR) && ::fstatat(folder, name, &entry, AT_SYMLINK_NOFOLLOW) == 0)
        refuse(path, QStringLiteral("it is ") + kindOf(entry.st_mode) + (wantFolder ? QStringLiteral(", not a folder") : QString()));
    refuse(path, systemReason(error));
}

// fd is the deepest folder reached. When missing is set, the walk stopped early and fd must not be
// used as the wanted folder.
struct OpenedFolder {
    Descriptor fd;
    bool missing = false;
};

// Whether a folder or file of the store may be used; a folder of the user's own store that
// others may enter is closed again first.
void judgeEntry(int fd, const QString& path, StoreTrust trust, bool isFolder)
{
    if (trust == StoreTrust::Unchecked)
        return;
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        refuse(path, systemReason(errno));
    // For the user's own store, the owner must be the effective user. Any group or other bit
    // resets the whole mode, so a folder at 0755 becomes 0700 and a file at 0644 becomes 0600.
    if (trust == StoreTrust::Own) {
        if (status.st_uid != ::geteuid())
            refuse(path, QStringLiteral("it belongs to another account"));
        const mode_t wanted = isFolder ? 0700 : 0600;
        if ((status.st_mode & 077) != 0 && ::fchmod(fd, wanted) != 0)
            refuse(path, QStringLiteral("cannot make it private: ") + systemReason(errno));
        return;
    }
    // Administered entries are never changed, only refused.
    if (!ownedByUserOrRoot(status.st_uid, status.st_mode))
        refuse(path, QStringLiteral("another account may change it"));
}

// Nothing is read from or written below a folder that another account could swap.
void refuseUnsafeFoldersAbove(const QString& storeFolder, StoreTrust trust)
{
    if (trust == StoreTrust::Unchecked)
        return;
    if (const std::optional<QString> unsafe = writableByOthers(storeFolder, homeFolder(), false))
        refuse(storeFolder, QStringLiteral("refused, as a folder on its way is not safe: ") + *unsafe);
}

// Walks from the store folder down through `folders` without following any link below it.
// Creates what is missing (mode 0700) when `create` is set.
OpenedFolder openFolders(const QString& storeFolder, const QStringList& folders, bool create, StoreTrust trust)
{
    refuseUnsafeFoldersAbove(storeFolder, trust);
    if (create) {
        // The store folder itself and its missing parents, private from the start.
        const QStringList pieces = storeFolder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        QString path = storeFolder.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral(".");
        for (const QString& piece : pieces) {
            path += QLatin1Char('/') + piece;
            if (::mkdir(localPath(path).constData(), 0700) != 0 && errno != EEXIST)
                refuse(path, QStringLiteral("cannot create the folder: ") + systemReason(errno));
        }
    }
    OpenedFolder opened;
    // Only the store folder is opened by path. Each folder below is opened relative to the one
    // before with O_NOFOLLOW, so nothing below can be swapped for a link.
    opened.fd = Descriptor(::open(localPath(storeFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened.fd.valid()) {
        // A store folder that does not exist means the value is absent, not an error.
        if (errno == ENOENT) {
            opened.missing = true;
            return opened;
        }
        refuse(storeFolder, systemReason(errno));
    }
    judgeEntry(opened.fd.get(), storeFolder, trust, true);
    QString path = storeFolder;
    for (const QString& folder : folders) {
        path += QLatin1Char('/') + folder;
        const QByteArray name = localPath(folder);
        if (create && ::mkdirat(opened.fd.get(), name.constData(), 0700) != 0 && errno != EEXIST)
            refuse(path, QStringLiteral("cannot create the folder: ") + systemReason(errno));
        Descriptor next(::openat(opened.fd.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) {
            const int error = errno;
            struct stat entry {};
            // A plain file where a folder belongs holds no file below it; a link there is refused.
            const bool fileInTheWay = !create && error == ENOTDIR
                && ::fstatat(opened.fd.get(), name.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(entry.st_mode);
            if (error == ENOENT || fileInTheWay) {
                opened.missing = true;
                return opened;
            }
            refuseOpen(opened.fd.get(), name.constData(), path, error, true);
        }
        judgeEntry(next.get(), path, trust, true);
        // Moving in the child closes the parent's descriptor, so at most two are open at once.
        opened.fd = std::move(next);
    }
    return opened;
}

void writeAll(int fd, const QByteArray& bytes, const QString& path)
{
    qsizetype done = 0;
    // Repeats after short writes and retries after EINTR.
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            refuse(path, systemReason(errno));
        }
        done += written;
    }
}

} // namespace

QString storeFilePath(const QString& storeFolder, const QStringList& parts)
{
    // For messages only. "/s" with {"A", "B", "@"} gives "/s/A/B/@".
    return storeFolder + QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

std::optional<StoreFileContents> readStoreFile(const QString& storeFolder, const QStringList& parts, StoreTrust trust)
{
    const QString path = storeFilePath(storeFolder, parts);
    // parts must hold at least the file name, since parts.last() is used. Every part before it is
    // a folder.
    const OpenedFolder folder = openFolders(storeFolder, parts.mid(0, parts.size() - 1), false, trust);
    if (folder.missing)
        return std::nullopt;
    const QByteArray name = localPath(parts.last());
    // Non-blocking, so a named pipe cannot hold the program up before the check below refuses it.
    Descriptor file(::openat(folder.fd.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid()) {
        const int error = errno;
        if (error == ENOENT)
            return std::nullopt;
        refuseOpen(folder.fd.get(), name.constData(), path, error, false);
    }
    struct stat status {};
    // All checks use the opened descriptor, so the file that is checked is the file that is read.
    if (::fstat(file.get(), &status) != 0)
        refuse(path, systemReason(errno));
    if (!S_ISREG(status.st_mode))
        refuse(path, QStringLiteral("it is ") + kindOf(status.st_mode));
    // Checked before reading, and again as bytes arrive.
    if (status.st_size > kStoreFileLimit)
        refuse(path, QStringLiteral("it is larger than 1 MiB"));
    judgeEntry(file.get(), path, trust, false);

    StoreFileContents contents{QByteArray(), status.st_uid, static_cast<mode_t>(status.st_mode & 07777)};
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            refuse(path, systemReason(errno));
        }
        if (got == 0)
            break;
        contents.bytes.append(buffer, got);
        if (contents.bytes.size() > kStoreFileLimit) // it grew while we read
            refuse(path, QStringLiteral("it is larger than 1 MiB"));
    }
    return contents;
}

bool storeEntryExists(const QString& storeFolder, const QStringList& parts)
{
    struct stat entry {};
    // lstat reports the last part itself, a dangling link included. The folders above it are
    // resolved as usual and are not judged.
    return ::lstat(localPath(storeFilePath(storeFolder, parts)).constData(), &entry) == 0;
}

void replaceStoreFile(const QString& storeFolder, const QStringList& parts, const QByteArray& bytes)
{
    const QString path = storeFilePath(storeFolder, parts);
    // Checked before any folder is created.
    if (bytes.size() > kStoreFileLimit)
        refuse(path, QStringLiteral("the value is larger than 1 MiB, so nothing was written"));
    const OpenedFolder folder = openFolders(storeFolder, parts.mid(0, parts.size() - 1), true, StoreTrust::Own);
    const int dir = folder.fd.get();
    const QByteArray name = localPath(parts.last());

    // Renaming never follows a link, but what stands there must be a file we may replace.
    struct stat existing {};
    // A missing entry is fine. Anything present must be a regular file, or nothing is written.
    if (::fstatat(dir, name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(existing.st_mode))
        refuse(path, QStringLiteral("it is ") + kindOf(existing.st_mode));

    QByteArray temporaryName;
    Descriptor file;
    for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
        // The temporary file sits beside the target, named "." + name + "." + a random number in
        // base 36. Keeping it in the same folder keeps the rename within one filesystem.
        temporaryName = '.' + name + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        // O_EXCL turns a name clash into EEXIST, which tries a new name, up to 100 times. Any
        // other error is refused at once.
        file = Descriptor(::openat(dir, temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.valid() && errno != EEXIST)
            refuse(path, QStringLiteral("cannot create a file beside it: ") + systemReason(errno));
    }
    if (!file.valid())
        refuse(path, QStringLiteral("cannot create a file beside it"));
    try {
        if (::fchmod(file.get(), 0600) != 0) // whatever the umask left
            refuse(path, systemReason(errno));
        writeAll(file.get(), bytes, path);
        // Flushed before the rename, so the name never points at a file whose bytes are not yet on
        // disk.
        if (::fsync(file.get()) != 0)
            refuse(path, systemReason(errno));
        file.reset();
        if (::renameat(dir, temporaryName.constData(), dir, name.constData()) != 0)
            refuse(path, systemReason(errno));
    } catch (...) {
        ::unlinkat(dir, temporaryName.constData(), 0);
        throw;
    }
    ::fsync(dir); // the rename itself on disk; the new file is in place either way
}

namespace {

// The entries of an opened folder, "." and ".." left out. The descriptor stays the caller's.
std::vector<std::pair<QByteArray, unsigned char>> folderEntries(int folder, const QString& path)
{
    // A duplicate is used because closedir closes the descriptor that fdopendir was given, while
    // the caller keeps its own.
    Descriptor copy(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!copy.valid())
        refuse(path, systemReason(errno));
    // The duplicate shares its position with the caller's descriptor. The rewind makes listing
    // start from the first entry even if that descriptor was read before.
    DIR* dir = ::fdopendir(copy.get());
    if (!dir)
        refuse(path, systemReason(errno));
    copy.release(); // closedir closes it
    ::rewinddir(dir);
    std::vector<std::pair<QByteArray, unsigned char>> entries;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        unsigned char type = entry->d_type;
        // On filesystems that give no type, fstatat without following decides. Anything that is
        // neither folder nor link is taken as a regular file, and a failed fstatat leaves
        // DT_UNKNOWN.
        if (type == DT_UNKNOWN) {
            struct stat status {};
            if (::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISLNK(status.st_mode) ? DT_LNK : DT_REG;
        }
        entries.emplace_back(name, type);
    }
    ::closedir(dir);
    return entries;
}

} // namespace

QStringList storeSubfolders(const QString& storeFolder, const QStringList& parts)
{
    const QString path = parts.isEmpty() ? storeFolder : storeFilePath(storeFolder, parts);
    // Here every part is a folder; none names a file.
    const OpenedFolder folder = openFolders(storeFolder, parts, false, StoreTrust::Own);
    if (folder.missing)
        return {};
    QStringList names;
    for (const auto& [name, type] : folderEntries(folder.fd.get(), path))
        if (type == DT_DIR)
            names.append(pathFromLocal(name));
    return names;
}

void renameStoreEntry(const QString& storeFolder, const QStringList& parts, const QString& from, const QString& to)
{
    const QString path = storeFilePath(storeFolder, QStringList(parts) << from);
    // Missing folders on the way are created. from and to are single names in the last folder, and
    // RENAME_NOREPLACE makes the check for a taken name and the rename one step.
    const OpenedFolder folder = openFolders(storeFolder, parts, true, StoreTrust::Own);
    // Never over what stands there: a name taken meanwhile is refused, not replaced.
    if (::renameat2(folder.fd.get(), localPath(from).constData(), folder.fd.get(), localPath(to).constData(),
                    RENAME_NOREPLACE) != 0)
        refuse(path, errno == EEXIST ? QStringLiteral("the new name is taken") : systemReason(errno));
    ::fsync(folder.fd.get());
}

void removeStoreFolder(const QString& storeFolder, const QStringList& parts, const QString& name)
{
    const QString path = storeFilePath(storeFolder, QStringList(parts) << name);
    const OpenedFolder outer = openFolders(storeFolder, parts, false, StoreTrust::Own);
    if (outer.missing)
        return;
    const QByteArray local = localPath(name);
    // O_NOFOLLOW refuses a link named `name` instead of emptying whatever it points at.
    Descriptor folder(::openat(outer.fd.get(), local.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid()) {
        if (errno == ENOENT)
            return;
        refuseOpen(outer.fd.get(), local.constData(), path, errno, true);
    }
    judgeEntry(folder.get(), path, StoreTrust::Own, true);
    const auto entries = folderEntries(folder.get(), path);
    // Every entry is checked before any is removed, so a refusal here leaves the folder whole.
    for (const auto& [entry, type] : entries)
        if (type == DT_DIR)
            refuse(path, QStringLiteral("it holds a folder, ") + pathFromLocal(entry) + QStringLiteral(", so nothing was removed"));
    for (const auto& [entry, type] : entries)
        if (::unlinkat(folder.get(), entry.constData(), 0) != 0 && errno != ENOENT)
            refuse(path, systemReason(errno));
    // Fails when something new appeared inside meanwhile. The files already removed then stay
    // removed.
    if (::unlinkat(outer.fd.get(), local.constData(), AT_REMOVEDIR) != 0)
        refuse(path, systemReason(errno));
    ::fsync(outer.fd.get());
}

} // namespace brisklet
