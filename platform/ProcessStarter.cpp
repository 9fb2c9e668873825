// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ProcessStarter.h"

#include "platform/Failure.h"
#include "platform/ProcessWatch.h"

#include <QProcess>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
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

void DetachedProcessStarter::start(const QString& commandLine)
{
    QStringList arguments = splitCommandLine(commandLine);
    if (arguments.isEmpty())
        throw Failure(QStringLiteral("Cannot start a program: the command line \"%1\" names none").arg(commandLine));
    const QString program = arguments.takeFirst();
    if (!QProcess::startDetached(program, arguments))
        throw Failure(QStringLiteral("Cannot start the program %1").arg(program));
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

} // namespace

void DetachedProcessStarter::startWatched(const QString& commandLine, EarlyEndReport onEarlyEnd)
{
    const QStringList arguments = splitCommandLine(commandLine);
    if (arguments.isEmpty())
        throw Failure(QStringLiteral("Cannot start a program: the command line \"%1\" names none").arg(commandLine));
    const QString& program = arguments.first();

    const int output = openNamelessOutputFile();
    if (output < 0)
        throw Failure(QStringLiteral("Cannot start the program %1: no file for its output (%2)")
                          .arg(program, QString::fromLocal8Bit(std::strerror(errno))));

    std::vector<QByteArray> encoded;
    for (const QString& argument : arguments)
        encoded.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&files, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&files, output, STDERR_FILENO);
    // The program starts with every signal at its default and none blocked, whatever we changed.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, argv[0], &files, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        ::close(output);
        throw Failure(QStringLiteral("Cannot start the program %1: %2")
                          .arg(program, QString::fromLocal8Bit(std::strerror(error))));
    }
    new ProcessWatch(pid, output, program, watchTime_, std::move(onEarlyEnd)); // deletes itself once reaped
}

} // namespace brisklet
