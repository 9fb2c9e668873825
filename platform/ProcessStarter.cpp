#include "platform/ProcessStarter.h"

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
#include <grp.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <sys/wait.h>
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

// Descriptors the child moves to 0 to 3 must not stand there already.
constexpr int kFirstHighDescriptor = 10;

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

Descriptor highCopy(int fd)
{
    return Descriptor(fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, kFirstHighDescriptor));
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
    for (const QByteArray& variable : QByteArrayList{"HOME=" + home, "USER=" + name, "LOGNAME=" + name, "XDG_CONFIG_HOME=" + home + "/.config",
          "XDG_CACHE_HOME=" + home + "/.cache", "XDG_DATA_HOME=" + home + "/.local/share",
          "XDG_STATE_HOME=" + home + "/.local/state", "XDG_RUNTIME_DIR=" + home + "/runtime"})
        variables.push_back(variable);
    if (!session.displayKey.isEmpty())
        variables.push_back("XAUTHORITY=" + localPath(session.displayKey));
    return variables;
}

std::vector<char*> pointersTo(std::vector<QByteArray>& strings)
{
    std::vector<char*> pointers;
    for (QByteArray& string : strings)
        pointers.push_back(string.data());
    pointers.push_back(nullptr);
    return pointers;
}

struct ChildPlan {
    const char* program;
    char* const* argv;
    char* const* envp;
    int input, output, handed, errors;
    const PlayerAccount* account; // nothing: run as we do
    const char* folder;           // to start in; nullptr: where we are
};

// In the child between fork and exec: only calls that are safe there.
[[noreturn]] void becomeProgram(const ChildPlan& plan)
{
    const auto die = [&plan](int stage) {
        const int error[2] = {stage, errno};
        (void)!::write(plan.errors, error, sizeof error);
        ::_exit(127);
    };
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &byDefault, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::dup2(plan.input, STDIN_FILENO) < 0 || ::dup2(plan.output, STDOUT_FILENO) < 0 || ::dup2(plan.output, STDERR_FILENO) < 0)
        die(1);
    if (plan.handed >= 0 && ::dup2(plan.handed, 3) < 0)
        die(1);
    // Nothing else of ours reaches the program.
    ::syscall(SYS_close_range, plan.handed >= 0 ? 4 : 3, ~0U, CLOSE_RANGE_CLOEXEC);
    if (plan.account) {
        const gid_t group = plan.account->gid;
        if (::setgroups(1, &group) != 0 || ::setgid(group) != 0 || ::setuid(plan.account->uid) != 0)
            die(2);
        if (::setuid(0) == 0 || ::getuid() != plan.account->uid || ::geteuid() != plan.account->uid)
            die(2); // the change must be for good
    }
    if (plan.folder && ::chdir(plan.folder) != 0)
        die(3);
    ::execve(plan.program, plan.argv, plan.envp);
    die(4);
    ::_exit(127);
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
        const Descriptor input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        int errorPipe[2];
        if (!input.valid() || ::pipe2(errorPipe, O_CLOEXEC) != 0)
            throw Failure(QStringLiteral("Cannot start the program %1: %2").arg(program, QString::fromLocal8Bit(std::strerror(errno))));
        Descriptor errorsIn(errorPipe[0]);
        Descriptor errorsOut(errorPipe[1]);
        const Descriptor highOutput = highCopy(output.get());
        const Descriptor highInput = highCopy(input.get());
        const Descriptor highHanded = highCopy(handedFile);
        Descriptor highErrors = highCopy(errorsOut.get());
        errorsOut.reset();
        if (!highOutput.valid() || !highInput.valid() || !highErrors.valid() || (handedFile >= 0 && !highHanded.valid()))
            throw Failure(QStringLiteral("Cannot start the program %1: too many open files").arg(program));

        // Started by its resolved path; its own name stays as the command line gave it, as some
        // programs act on the name they were called by.
        std::vector<QByteArray> argumentBytes{localPath(program)};
        for (qsizetype i = 1; i < arguments.size(); ++i)
            argumentBytes.push_back(arguments[i].toLocal8Bit());
        std::vector<QByteArray> environment;
        if (account) {
            environment = playerEnvironment(session, *account);
        } else {
            for (char** entry = environ; *entry; ++entry)
                environment.emplace_back(*entry);
        }
        const QByteArray programPath = localPath(path);
        const QByteArray home = localPath(session.home);
        std::vector<char*> argv = pointersTo(argumentBytes);
        std::vector<char*> envp = pointersTo(environment);
        const ChildPlan plan{programPath.constData(), argv.data(), envp.data(), highInput.get(), highOutput.get(),
                             highHanded.get(), highErrors.get(), account ? &*account : nullptr,
                             account ? home.constData() : nullptr};

        const pid_t pid = ::fork();
        if (pid < 0)
            throw Failure(QStringLiteral("Cannot start the program %1: %2").arg(program, QString::fromLocal8Bit(std::strerror(errno))));
        if (pid == 0)
            becomeProgram(plan);
        highErrors.reset();
        // Read before anything else: once the child is reaped its id may pass to another.
        const std::optional<quint64> startTime = processStartTime(pid);

        int childError[2] = {0, 0};
        ssize_t got;
        do
            got = ::read(errorsIn.get(), childError, sizeof childError);
        while (got < 0 && errno == EINTR);
        if (got > 0) {
            ::waitpid(pid, nullptr, 0);
            const QString stage = childError[0] == 2 ? QStringLiteral(" as the account ") + playerAccountName_
                                : childError[0] == 3 ? QStringLiteral(" in its folder")
                                                     : QString();
            throw Failure(QStringLiteral("Cannot start the program %1%2: %3")
                              .arg(program, stage, QString::fromLocal8Bit(std::strerror(childError[1]))));
        }
        record.add({pid, startTime.value_or(0), account ? account->uid : ::geteuid(), session.name});
        const int watchedOutput = ::fcntl(output.get(), F_DUPFD_CLOEXEC, 0);
        new ProcessWatch(pid, watchedOutput, program, watchTime_, std::move(onEarlyEnd), removeSession); // deletes itself once reaped
    } catch (...) {
        removeSession();
        throw;
    }
}

} // namespace brisklet
