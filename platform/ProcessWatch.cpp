// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ProcessWatch.h"

#include <QByteArray>
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brisklet {

namespace {

// Quick while an early end is worth telling, then slow: only to reap.
constexpr int kWatchPollMs = 100;
// After the watch time, polling only has to reap the child, so every 2 seconds is enough.
constexpr int kReapPollMs = 2000;
// Only the last 4096 bytes are read, so a line longer than that shows only its end.
constexpr qint64 kTailBytes = 4096;
constexpr qsizetype kLongestLine = 300;

// A status that is neither a normal exit nor a signal falls back to its raw number.
QString describeStatus(int status)
{
    if (WIFEXITED(status))
        return QStringLiteral("exit status %1").arg(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return QStringLiteral("signal %1 (%2)").arg(WTERMSIG(status)).arg(QString::fromLocal8Bit(strsignal(WTERMSIG(status))));
    return QStringLiteral("status %1").arg(status);
}

} // namespace

QString lastLineOf(int file)
{
    struct stat info {};
    if (file < 0 || ::fstat(file, &info) != 0 || info.st_size <= 0)
        return {};
    // Worked example: a 10000-byte file is read from offset 5904 (4096 bytes); a 100-byte file is
    // read from offset 0.
    const qint64 from = std::max<qint64>(0, info.st_size - kTailBytes);
    QByteArray tail(static_cast<qsizetype>(info.st_size - from), '\0');
    const ssize_t read = ::pread(file, tail.data(), static_cast<size_t>(tail.size()), from);
    if (read <= 0)
        return {};
    tail.truncate(read);
    // A carriage return also ends a line, so output that redraws one line with '\r' yields its
    // latest version.
    tail.replace('\r', '\n');
    const QList<QByteArray> lines = tail.split('\n');
    // Scanning from the end skips the empty piece that follows a final newline, and any blank
    // lines.
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        QString text = QString::fromUtf8(*line);
        text.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
        text = text.trimmed();
        if (text.isEmpty())
            continue;
        // A line of more than 300 characters keeps its first 300, followed by "...".
        if (text.size() > kLongestLine)
            text = text.left(kLongestLine) + QStringLiteral("...");
        return text;
    }
    return {};
}

ProcessWatch::ProcessWatch(pid_t pid, int outputFile, QString program, std::chrono::milliseconds watchTime,
                           ProcessStarter::EarlyEndReport report, std::function<void()> onReaped)
    : pid_(pid), output_(outputFile), program_(std::move(program)), watchTime_(watchTime), report_(std::move(report)),
      onReaped_(std::move(onReaped))
{
    sinceStart_.start();
    connect(&timer_, &QTimer::timeout, this, &ProcessWatch::poll);
    timer_.start(kWatchPollMs);
}

ProcessWatch::~ProcessWatch()
{
    closeOutput();
}

void ProcessWatch::poll()
{
    int status = 0;
    // WNOHANG returns 0 while the child runs, its pid once reaped, and -1 on failure.
    const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
    if (ended == 0) { // still running
        // A closed output (-1) also marks the watch time as over, so an end after this point is
        // not reported.
        if (output_ >= 0 && sinceStart_.elapsed() >= watchTime_.count()) {
            closeOutput(); // its output is no business of ours from here on
            timer_.start(kReapPollMs);
        }
        return;
    }
    timer_.stop();
    // When waitpid fails, nothing is reported, but onReaped still runs and the watch still ends.
    if (ended == pid_ && output_ >= 0 && report_)
        report_(EarlyEnd{program_, sinceStart_.elapsed(), describeStatus(status), lastLineOf(output_)});
    if (onReaped_)
        onReaped_();
    // Deleted later, not now, because this runs inside its own timer's signal.
    deleteLater();
}

void ProcessWatch::closeOutput()
{
    if (output_ >= 0)
        ::close(output_);
    output_ = -1;
}

} // namespace brisklet
