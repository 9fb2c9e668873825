// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/StoreFile.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brisklet {

namespace {

// Closes the descriptor it holds when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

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
    struct stat entry {};
    if ((error == ELOOP || error == ENOTDIR) && ::fstatat(folder, name, &entry, AT_SYMLINK_NOFOLLOW) == 0)
        refuse(path, QStringLiteral("it is ") + kindOf(entry.st_mode) + (wantFolder ? QStringLiteral(", not a folder") : QString()));
    refuse(path, systemReason(error));
}

struct OpenedFolder {
    Descriptor fd;
    bool missing = false;
};

// Walks from the store folder down through `folders` without following any link below it.
// Creates what is missing (mode 0700) when `create` is set.
OpenedFolder openFolders(const QString& storeFolder, const QStringList& folders, bool create)
{
    if (create) {
        // The store folder itself and its missing parents, private from the start.
        const QStringList pieces = storeFolder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        QString path = storeFolder.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral(".");
        for (const QString& piece : pieces) {
            path += QLatin1Char('/') + piece;
            if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
                refuse(path, QStringLiteral("cannot create the folder: ") + systemReason(errno));
        }
    }
    OpenedFolder opened;
    opened.fd = Descriptor(::open(QFile::encodeName(storeFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened.fd.valid()) {
        if (errno == ENOENT) {
            opened.missing = true;
            return opened;
        }
        refuse(storeFolder, systemReason(errno));
    }
    QString path = storeFolder;
    for (const QString& folder : folders) {
        path += QLatin1Char('/') + folder;
        const QByteArray name = QFile::encodeName(folder);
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
        opened.fd = std::move(next);
    }
    return opened;
}

void writeAll(int fd, const QByteArray& bytes, const QString& path)
{
    qsizetype done = 0;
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
    return storeFolder + QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

bool ownedByUserOrRoot(uid_t owner, mode_t mode)
{
    return (owner == 0 || owner == ::geteuid()) && (mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::optional<StoreFileContents> readStoreFile(const QString& storeFolder, const QStringList& parts)
{
    const QString path = storeFilePath(storeFolder, parts);
    const OpenedFolder folder = openFolders(storeFolder, parts.mid(0, parts.size() - 1), false);
    if (folder.missing)
        return std::nullopt;
    const QByteArray name = QFile::encodeName(parts.last());
    // Non-blocking, so a named pipe cannot hold the program up before the check below refuses it.
    Descriptor file(::openat(folder.fd.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid()) {
        const int error = errno;
        if (error == ENOENT)
            return std::nullopt;
        refuseOpen(folder.fd.get(), name.constData(), path, error, false);
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        refuse(path, systemReason(errno));
    if (!S_ISREG(status.st_mode))
        refuse(path, QStringLiteral("it is ") + kindOf(status.st_mode));
    if (status.st_size > kStoreFileLimit)
        refuse(path, QStringLiteral("it is larger than 1 MiB"));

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
    return ::lstat(QFile::encodeName(storeFilePath(storeFolder, parts)).constData(), &entry) == 0;
}

void replaceStoreFile(const QString& storeFolder, const QStringList& parts, const QByteArray& bytes)
{
    const QString path = storeFilePath(storeFolder, parts);
    const OpenedFolder folder = openFolders(storeFolder, parts.mid(0, parts.size() - 1), true);
    const int dir = folder.fd.get();
    const QByteArray name = QFile::encodeName(parts.last());

    // Renaming never follows a link, but what stands there must be a file we may replace.
    struct stat existing {};
    if (::fstatat(dir, name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(existing.st_mode))
        refuse(path, QStringLiteral("it is ") + kindOf(existing.st_mode));

    QByteArray temporaryName;
    Descriptor file;
    for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
        temporaryName = '.' + name + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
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

} // namespace brisklet
