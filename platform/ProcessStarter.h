// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

namespace brisklet {

// How a watched program ended soon after its start.
struct EarlyEnd {
    QString program;  // as the command line names it
    qint64 afterMs;   // since its start
    QString status;   // "exit status 1", "signal 11"
    QString lastLine; // the last line it printed, standard error included; empty when it printed none
};

// Starts one command line as a separate process and does not wait for it.
class ProcessStarter {
public:
    using EarlyEndReport = std::function<void(const EarlyEnd&)>;

    virtual ~ProcessStarter() = default;
    // Throws Failure when the program cannot be started.
    virtual void start(const QString& commandLine) = 0;
    // The same for a program meant to run on its own for long (the player). If it ends soon
    // after its start, `onEarlyEnd` hears of it later, from the event loop. A starter that cannot
    // watch just starts it.
    virtual void startWatched(const QString& commandLine, EarlyEndReport onEarlyEnd)
    {
        (void)onEarlyEnd;
        start(commandLine);
    }
};

// Splits a command line the way Windows does: blanks separate, double quotes group,
// "" is an empty argument. No shell, no expansion of any kind.
QStringList splitCommandLine(const QString& commandLine);

// Splits the line with splitCommandLine() and starts it detached. A watched program is a
// child of ours that outlives the program: its output goes to a private file that has no
// name (no pipe that would break when we end), and it is reaped when it ends.
class DetachedProcessStarter final : public ProcessStarter {
public:
    explicit DetachedProcessStarter(std::chrono::milliseconds watchTime = std::chrono::seconds(3))
        : watchTime_(watchTime)
    {
    }

    void start(const QString& commandLine) override;
    void startWatched(const QString& commandLine, EarlyEndReport onEarlyEnd) override;

private:
    std::chrono::milliseconds watchTime_;
};

} // namespace brisklet
