// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/PlayerSession.h"

#include "platform/Descriptor.h"
#include "platform/Failure.h"
#include "platform/LocalPath.h"

#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brisklet {

namespace {

const QByteArray kSessionPrefix = "player-";
constexpr int kDeepestFolder = 32; // a player's settings nest a few folders deep; more is an attack
constexpr qint64 kAuthorityLimit = 1024 * 1024;

[[noreturn]] void fail(const QString& what)
{
    throw Failure(QStringLiteral("Cannot prepare the player's private folder: %1 (%2)")
                      .arg(what, QString::fromLocal8Bit(std::strerror(errno))));
}

Descriptor makeFolder(int parent, const char* name, mode_t mode)
{
    if (::mkdirat(parent, name, 0700) != 0)
        return Descriptor();
    Descriptor folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.valid() && ::fchmod(folder.get(), mode) != 0)
        folder.reset();
    return folder;
}

// A home made fresh for every start would have the player ask its privacy question at every
// start, over the picture. The settings file answers it as a user who said "no" would: no
// question, no look-ups of media details on the Internet. Written while only root may write in
// the home, then handed to the account, which the player saves its settings as.
bool seedPlayerSettings(int home, const PlayerAccount& account)
{
    static constexpr char kSettings[] = "[qt]\nqt-privacy-ask=0\n[core]\nmetadata-network-access=0\n";
    const Descriptor config = makeFolder(home, ".config", 0700);
    const Descriptor player = config.valid() ? makeFolder(config.get(), "vlc", 0700) : Descriptor();
    if (!player.valid())
        return false;
    const Descriptor settings(::openat(player.get(), "vlcrc", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    const auto length = static_cast<ssize_t>(sizeof kSettings - 1);
    return settings.valid() && ::write(settings.get(), kSettings, sizeof kSettings - 1) == length
           && ::fchown(settings.get(), account.uid, account.gid) == 0
           && ::fchown(player.get(), account.uid, account.gid) == 0
           && ::fchown(config.get(), account.uid, account.gid) == 0;
}

void removeTree(int parent, const QByteArray& name, int depth)
{
    if (depth > kDeepestFolder)
        return;
    Descriptor folder(::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid()) {
        ::unlinkat(parent, name.constData(), 0);
        return;
    }
    // Taken over first, through its descriptor: the player's account, or a program it left
    // running, can then add nothing more while the folder is emptied. One that cannot be taken
    // over is left for the clean-up at the next start.
    if (::fchown(folder.get(), 0, 0) != 0 || ::fchmod(folder.get(), 0700) != 0)
        return;
    DIR* entries = ::fdopendir(::dup(folder.get()));
    if (entries) {
        while (const dirent* entry = ::readdir(entries)) {
            const QByteArray child(entry->d_name);
            if (child == "." || child == "..")
                continue;
            if (::unlinkat(folder.get(), child.constData(), 0) != 0 && (errno == EISDIR || errno == EPERM)) {
                removeTree(folder.get(), child, depth + 1);
                ::unlinkat(folder.get(), child.constData(), AT_REMOVEDIR);
            }
        }
        ::closedir(entries);
    }
    ::unlinkat(parent, name.constData(), AT_REMOVEDIR);
}

quint16 bigEndian16(const QByteArray& bytes, qsizetype at)
{
    return static_cast<quint16>((static_cast<unsigned char>(bytes[at]) << 8) | static_cast<unsigned char>(bytes[at + 1]));
}

// The display number of "host:N.S" or ":N".
QByteArray displayNumber(const QByteArray& display)
{
    const qsizetype colon = display.lastIndexOf(':');
    if (colon < 0)
        return {};
    QByteArray number = display.mid(colon + 1);
    const qsizetype dot = number.indexOf('.');
    return dot < 0 ? number : number.left(dot);
}

} // namespace

QString playerAccountCommand()
{
    return QStringLiteral("useradd --system --user-group --no-create-home --home-dir /nonexistent "
                          "--shell /usr/sbin/nologin ")
        + playerAccountName();
}

std::optional<PlayerAccount> lookUpPlayerAccount(const QString& name)
{
    const passwd* account = ::getpwnam(localPath(name).constData());
    if (!account || account->pw_uid == 0 || account->pw_gid == 0)
        return std::nullopt;
    return PlayerAccount{name, account->pw_uid, account->pw_gid};
}

PlayerSession makePlayerSession(int runtimeFolder, const QString& runtimePath, const PlayerAccount& account,
                                const QByteArray& displayKey)
{
    PlayerSession session;
    Descriptor folder;
    for (int attempt = 0; attempt < 100 && !folder.valid(); ++attempt) {
        session.name = kSessionPrefix + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        folder = makeFolder(runtimeFolder, session.name.constData(), 0750);
        if (!folder.valid() && errno != EEXIST)
            fail(QStringLiteral("no folder in %1").arg(runtimePath));
    }
    if (!folder.valid())
        fail(QStringLiteral("no folder in %1").arg(runtimePath));
    session.folder = runtimePath + QLatin1Char('/') + QString::fromLatin1(session.name);
    try {
        if (::fchown(folder.get(), 0, account.gid) != 0)
            fail(QStringLiteral("its group cannot be set"));
        // Made while only root may write in it, then handed to the account.
        const Descriptor home = makeFolder(folder.get(), "home", 0700);
        const Descriptor runtime = home.valid() ? makeFolder(home.get(), "runtime", 0700) : Descriptor();
        if (!runtime.valid() || !seedPlayerSettings(home.get(), account)
            || ::fchown(runtime.get(), account.uid, account.gid) != 0
            || ::fchown(home.get(), account.uid, account.gid) != 0)
            fail(QStringLiteral("no home for the player"));
        session.home = session.folder + QStringLiteral("/home");
        if (!displayKey.isEmpty()) {
            const Descriptor key(::openat(folder.get(), "Xauthority", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!key.valid() || ::write(key.get(), displayKey.constData(), static_cast<size_t>(displayKey.size())) != displayKey.size()
                || ::fchown(key.get(), 0, account.gid) != 0 || ::fchmod(key.get(), 0640) != 0)
                fail(QStringLiteral("the display's key cannot be handed over"));
            session.displayKey = session.folder + QStringLiteral("/Xauthority");
        }
    } catch (...) {
        folder.reset();
        removePlayerSession(runtimeFolder, session.name);
        throw;
    }
    return session;
}

void removePlayerSession(int runtimeFolder, const QByteArray& name)
{
    if (name.startsWith(kSessionPrefix) && !name.contains('/'))
        removeTree(runtimeFolder, name, 0);
}

void removeStaleSessions(int runtimeFolder, const std::vector<StartedProgram>& running)
{
    DIR* entries = ::fdopendir(::dup(runtimeFolder));
    if (!entries)
        return;
    std::vector<QByteArray> stale;
    while (const dirent* entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        const bool inUse = std::any_of(running.begin(), running.end(), [&](const StartedProgram& p) { return p.session == name; });
        // Earlier versions left the credential playlist here, readable by the player's group.
        if (name == "stream.m3u" || name.startsWith(".stream-"))
            ::unlinkat(runtimeFolder, name.constData(), 0);
        else if (name.startsWith(kSessionPrefix) && !inUse)
            stale.push_back(name);
    }
    ::closedir(entries);
    for (const QByteArray& name : stale)
        removePlayerSession(runtimeFolder, name);
}

QByteArray displayKeyEntries(const QByteArray& authorityFile, const QByteArray& display)
{
    const QByteArray number = displayNumber(display);
    if (number.isEmpty())
        return {};
    QByteArray kept;
    qsizetype at = 0;
    while (at + 2 <= authorityFile.size()) {
        const qsizetype start = at;
        at += 2; // family
        QByteArray fields[4]; // address, display number, key name, key data
        for (QByteArray& field : fields) {
            if (at + 2 > authorityFile.size())
                return kept;
            const quint16 length = bigEndian16(authorityFile, at);
            at += 2;
            if (at + length > authorityFile.size())
                return kept;
            field = authorityFile.mid(at, length);
            at += length;
        }
        if (fields[1] == number)
            kept += authorityFile.mid(start, at - start);
    }
    return kept;
}

QByteArray currentDisplayKey()
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return {};
    QByteArray path = qgetenv("XAUTHORITY");
    if (path.isEmpty()) {
        const passwd* account = ::getpwuid(::geteuid());
        if (!account)
            return {};
        path = QByteArray(account->pw_dir) + "/.Xauthority";
    }
    const Descriptor file(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    // Only a key file of our own: one another account could write might name any display.
    if (!file.valid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()
        || status.st_size > kAuthorityLimit)
        return {};
    QByteArray bytes(status.st_size, '\0');
    const ssize_t got = ::pread(file.get(), bytes.data(), static_cast<size_t>(bytes.size()), 0);
    bytes.truncate(got > 0 ? got : 0);
    return displayKeyEntries(bytes, display);
}

} // namespace brisklet
