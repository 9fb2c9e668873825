// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ChildStart.h"

#include "platform/Descriptor.h"
#include "platform/Failure.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brisklet {

namespace {

// Descriptors the child moves to 0 to 3 must not stand there already.
constexpr int kFirstHighDescriptor = 10;

// The stage is the first int the child writes to the error pipe, next to errno. It chooses the
// wording of the parent's message.
enum Stage { kDescriptors = 1, kAccount = 2, kFolder = 3, kExec = 4 };

Descriptor highCopy(int fd)
{
    // The copy goes to 10 or higher with close-on-exec set. An fd of -1, or a failing fcntl, gives
    // -1, which the caller checks with valid().
    return Descriptor(fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, kFirstHighDescriptor));
}

// The pointers point into the strings' own buffers, with a trailing null as execve needs. The
// strings must outlive them and must not change size.
std::vector<char*> pointersTo(std::vector<QByteArray>& strings)
{
    std::vector<char*> pointers;
    for (QByteArray& string : strings)
        pointers.push_back(string.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Everything the child needs, made before the fork: after it only async-signal-safe calls.
struct ChildPlan {
    const char* program;
    char* const* argv;
    char* const* envp;
    int input, output, handed, errors;
    const PlayerAccount* account;
    const char* folder;
};

[[noreturn]] void becomeProgram(const ChildPlan& plan)
{
    // Each failure in the child sends the stage and errno through the error pipe, then exits with
    // 127.
    const auto die = [&plan](Stage stage) {
        const int error[2] = {stage, errno};
        (void)!::write(plan.errors, error, sizeof error);
        ::_exit(127);
    };
    // Ignored signals and the blocked mask survive execve, so both are reset to the defaults for
    // the program.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &byDefault, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // dup2 clears close-on-exec on the targets 0 to 3, so only these survive the exec while the
    // high copies close.
    if (::dup2(plan.input, STDIN_FILENO) < 0 || ::dup2(plan.output, STDOUT_FILENO) < 0
        || ::dup2(plan.output, STDERR_FILENO) < 0 || (plan.handed >= 0 && ::dup2(plan.handed, 3) < 0))
        die(kDescriptors);
    // Nothing else of ours reaches the program.
    ::syscall(SYS_close_range, plan.handed >= 0 ? 4 : 3, ~0U, CLOSE_RANGE_CLOEXEC);
    if (plan.account) {
        const gid_t group = plan.account->gid;
        // setgroups must come before setgid and setuid, because once root is given up it is
        // refused.
        if (::setgroups(1, &group) != 0 || ::setgid(group) != 0 || ::setuid(plan.account->uid) != 0)
            die(kAccount);
        // If root can be taken back, the uid change did not last.
        if (::setuid(0) == 0 || ::getuid() != plan.account->uid || ::geteuid() != plan.account->uid)
            die(kAccount); // the change must be for good
    }
    // Run after the account change, so the folder must be reachable by that account.
    if (plan.folder && ::chdir(plan.folder) != 0)
        die(kFolder);
    ::execve(plan.program, plan.argv, plan.envp);
    // execve returns only on failure.
    die(kExec);
    ::_exit(127);
}

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

// Returns the pid once the child has reached its exec. Any failure before that, in the parent or
// the child, is thrown as a Failure.
pid_t startChild(const ChildStart& start, const QString& name)
{
    // The program's stdin reads from /dev/null.
    const Descriptor input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    int errorPipe[2];
    if (!input.valid() || ::pipe2(errorPipe, O_CLOEXEC) != 0)
        throw Failure(QStringLiteral("Cannot start the program %1: %2").arg(name, reason(errno)));
    const Descriptor errorsIn(errorPipe[0]);
    Descriptor errorsOut(errorPipe[1]);
    // High copies keep a source that already sits at 0 to 3 from being overwritten by an earlier
    // dup2 in the child.
    const Descriptor highOutput = highCopy(start.output);
    const Descriptor highInput = highCopy(input.get());
    const Descriptor highHanded = highCopy(start.handed);
    Descriptor highErrors = highCopy(errorsOut.get());
    // Only the high copy of the pipe's write end stays open.
    errorsOut.reset();
    if (!highOutput.valid() || !highInput.valid() || !highErrors.valid() || (start.handed >= 0 && !highHanded.valid()))
        throw Failure(QStringLiteral("Cannot start the program %1: too many open files").arg(name));

    // Copied because execve needs mutable char pointers. They live until the exec has been
    // confirmed.
    std::vector<QByteArray> arguments = start.arguments;
    std::vector<QByteArray> environment = start.environment;
    const std::vector<char*> argv = pointersTo(arguments);
    const std::vector<char*> envp = pointersTo(environment);
    const ChildPlan plan{start.program.constData(), argv.data(), envp.data(), highInput.get(), highOutput.get(),
                         highHanded.get(), highErrors.get(), start.account,
                         start.folder.isEmpty() ? nullptr : start.folder.constData()};

    const pid_t pid = ::fork();
    if (pid < 0)
        throw Failure(QStringLiteral("Cannot start the program %1: %2").arg(name, reason(errno)));
    if (pid == 0)
        becomeProgram(plan);
    highErrors.reset(); // so the read below ends when the child's copy closes at its exec

    // A read of 0 means the exec closed the pipe, which is success. Otherwise the child reports
    // its stage and errno.
    int childError[2] = {0, 0};
    ssize_t got;
    do
        got = ::read(errorsIn.get(), childError, sizeof childError);
    while (got < 0 && errno == EINTR);
    if (got <= 0)
        return pid;
    ::waitpid(pid, nullptr, 0);
    // Example: the stage kFolder with ENOENT for the name vlc gives "Cannot start the program vlc
    // in its folder: No such file or directory".
    const QString stage = childError[0] == kAccount && start.account ? QStringLiteral(" as the account ") + start.account->name
                        : childError[0] == kFolder                   ? QStringLiteral(" in its folder")
                                                                     : QString();
    throw Failure(QStringLiteral("Cannot start the program %1%2: %3").arg(name, stage, reason(childError[1])));
}

} // namespace brisklet
