// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ProcessStarter.h"

#include "platform/ChildStart.h"
#include "platform/Descriptor.h"
#include "platform/Failure.h"
#include "platform/InstalledProgram.h"
#include "platform/LocalPath.h"
#include "platform/PlayerSession.h"
#include "platform/ProcessWatch.h"
#include "platform/StartedPrograms.h"
#include "platform/UserFolders.h"

#include <QByteArrayList>
#include <QProcess>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

extern char** environ;

namespace brisklet {

QStringList splitCommandLine(const QString& commandLine)
{
    QStringList arguments;
    QString current;
    bool inArgument = false; // a pair of quotes alone still makes an (empty) argument
    bool quoted = false;
    for (const QChar c : commandLine) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            inArgument = true;
        } else if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
        } else {
            current.append(c);
            inArgument = true;
        }
    }
    if (inArgument)
        arguments.append(current);
    return arguments;
}

DetachedProcessStarter::DetachedProcessStarter(std::chrono::milliseconds watchTime, QStringList programDirs,
                                               QString recordFolder)
    : watchTime_(watchTime), programDirs_(std::move(programDirs)),
      recordFolder_(recordFolder.isEmpty() ? StartedPrograms::defaultFolder() : std::move(recordFolder)),
      playerAccountName_(playerAccountName())
{
}

QStringList DetachedProcessStarter::defaultProgramDirs()
{
    return UserFolders::fromEnvironment().programDirs;
}

void DetachedProcessStarter::start(const QString& commandLine)
{
    QStringList arguments = splitCommandLine(commandLine);
    if (arguments.isEmpty())
        throw Failure(QStringLiteral("Cannot start a program: the command line \"%1\" names none").arg(commandLine));
    const QString program = resolveProgram(arguments.takeFirst(), programDirs_);
    if (!QProcess::startDetached(program, arguments))
        throw Failure(QStringLiteral("Cannot start the program %1").arg(program));
}

void DetachedProcessStarter::stopWatched()
{
    StartedPrograms(recordFolder_).stopAll();
}

} // namespace brisklet

namespace brisklet {

namespace {

// A file only this process and the program it hands it to can reach: it has no name, and it
// vanishes when the last of them closes it.
int openNamelessOutputFile()
{
    QByteArray folder = qgetenv("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || ::access(folder.constData(), W_OK) != 0)
        folder = "/tmp";
    int file = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (file >= 0)
        return file;
    QByteArray name = folder + "/brisklet-player-XXXXXX";
    file = ::mkostemp(name.data(), O_CLOEXEC); // 0600
    if (file >= 0)
        ::unlink(name.constData());
    return file;
}

// The environment of a player root starts under its own account: nothing of root's session
// (home, settings folders, bus, display key) but the display itself.
std::vector<QByteArray> playerEnvironment(const PlayerSession& session, const PlayerAccount& account)
{
    static const QByteArrayList kLeftOut{"HOME", "USER", "LOGNAME", "MAIL", "XAUTHORITY", "XDG_CONFIG_HOME",
                                         "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR",
                                         "DBUS_SESSION_BUS_ADDRESS", "SESSION_MANAGER", "ICEAUTHORITY"};
    std::vector<QByteArray> variables;
    for (char** entry = environ; *entry; ++entry) {
        const QByteArray variable(*entry);
        if (!kLeftOut.contains(variable.left(variable.indexOf('='))))
            variables.push_back(variable);
    }
    const QByteArray home = localPath(session.home);
    const QByteArray name = localPath(account.name);
    for (const QByteArray& variable :
         QByteArrayList{"HOME=" + home, "USER=" + name, "LOGNAME=" + name, "XDG_CONFIG_HOME=" + home + "/.config",
                        "XDG_CACHE_HOME=" + home + "/.cache", "XDG_DATA_HOME=" + home + "/.local/share",
                        "XDG_STATE_HOME=" + home + "/.local/state", "XDG_RUNTIME_DIR=" + home + "/runtime"})
        variables.push_back(variable);
    if (!session.displayKey.isEmpty())
        variables.push_back("XAUTHORITY=" + localPath(session.displayKey));
    return variables;
}

} // namespace

void DetachedProcessStarter::startWatched(const QString& commandLine, EarlyEndReport onEarlyEnd, int handedFile)
{
    QStringList arguments = splitCommandLine(commandLine);
    if (arguments.isEmpty())
        throw Failure(QStringLiteral("Cannot start a program: the command line \"%1\" names none").arg(commandLine));
    const QString program = arguments.first();
    // Looked up once, then started by this path: nothing can be swapped in between.
    const QString path = resolveProgram(program, programDirs_);

    StartedPrograms record(recordFolder_); // locked until the start is recorded
    std::optional<PlayerAccount> account;
    PlayerSession session;
    if (::geteuid() == 0) {
        account = lookUpPlayerAccount(playerAccountName_);
        if (!account)
            throw Failure(QStringLiteral("Cannot start the player as root: it runs as the account %1, which does not "
                                         "exist; create it with: %2")
                              .arg(playerAccountName_, playerAccountCommand()));
        removeStaleSessions(record.folder(), record.running());
        session = makePlayerSession(record.folder(), record.folderPath(), *account, currentDisplayKey());
    }
    const QString runtimeFolder = record.folderPath();
    const QByteArray sessionName = session.name;
    const auto removeSession = [runtimeFolder, sessionName] {
        if (sessionName.isEmpty())
            return;
        // Reopened by its path: root's own folder below root's folders.
        const Descriptor folder(::open(localPath(runtimeFolder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder.valid())
            removePlayerSession(folder.get(), sessionName);
    };

    try {
        const Descriptor output(openNamelessOutputFile());
        if (!output.valid())
            throw Failure(QStringLiteral("Cannot start the program %1: no file for its output (%2)")
                              .arg(program, QString::fromLocal8Bit(std::strerror(errno))));
        ChildStart child;
        child.program = localPath(path);
        // Its own name stays as the command line gave it, as some programs act on the name
        // they were called by.
        child.arguments.push_back(localPath(program));
        for (qsizetype i = 1; i < arguments.size(); ++i)
            child.arguments.push_back(arguments[i].toLocal8Bit());
        if (account) {
            child.environment = playerEnvironment(session, *account);
            child.account = &*account;
            child.folder = localPath(session.home);
        } else {
            for (char** entry = environ; *entry; ++entry)
                child.environment.emplace_back(*entry);
        }
        child.output = output.get();
        child.handed = handedFile;
        const pid_t pid = startChild(child, program);
        // Read while it cannot have been reaped: only we reap it, and a process that ended
        // stays in the table until then.
        const std::optional<quint64> startTime = processStartTime(pid);
        record.add({pid, startTime.value_or(0), account ? account->uid : ::geteuid(), session.name});
        const int watchedOutput = ::fcntl(output.get(), F_DUPFD_CLOEXEC, 0);
        new ProcessWatch(pid, watchedOutput, program, watchTime_, std::move(onEarlyEnd), removeSession); // deletes itself once reaped
    } catch (...) {
        removeSession();
        throw;
    }
}

} // namespace brisklet
