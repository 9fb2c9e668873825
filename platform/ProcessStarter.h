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
    // after its start, `onEarlyEnd` hears of it later, from the event loop. A descriptor given
    // as `handedFile` (-1: none) is the program's descriptor 3; the caller still closes its own.
    // The start is recorded, so stopWatched() finds it again, also from a later run.
    virtual void startWatched(const QString& commandLine, EarlyEndReport onEarlyEnd, int handedFile) = 0;
    // Ends every program started by startWatched(), in this run or an earlier one, that still
    // runs; never any other. Throws Failure when the record cannot be read.
    virtual void stopWatched() = 0;
};

// Splits a command line the way Windows does: blanks separate, double quotes group,
// "" is an empty argument. No shell, no expansion of any kind.
QStringList splitCommandLine(const QString& commandLine);

// Splits the line with splitCommandLine() and starts it detached, by the program's absolute
// path: a bare name is looked up once in `programDirs` (the PATH's absolute folders), and the
// program and every folder above it must be safe from other accounts (InstalledProgram.h).
// A watched program is a child of ours that outlives the program: its output goes to a private
// file that has no name (no pipe that would break when we end), it is reaped when it ends, and
// it is recorded with its process id and start time in `recordFolder`.
// Run by root, a watched program runs as the account `brisklet-player` instead, never as root:
// with a home of its own in a private folder made fresh for its start (see PlayerSession.h),
// which is removed when it ends, or at a later start once it has ended.
class DetachedProcessStarter final : public ProcessStarter {
public:
    explicit DetachedProcessStarter(std::chrono::milliseconds watchTime = std::chrono::seconds(3),
                                    QStringList programDirs = defaultProgramDirs(), QString recordFolder = {});

    // The absolute folders of $PATH.
    static QStringList defaultProgramDirs();

    void start(const QString& commandLine) override;
    void startWatched(const QString& commandLine, EarlyEndReport onEarlyEnd, int handedFile) override;
    void stopWatched() override;

    // Root's players run as this account; tests name a throwaway one.
    void setPlayerAccountName(const QString& name) { playerAccountName_ = name; }

private:
    std::chrono::milliseconds watchTime_;
    QStringList programDirs_;
    QString recordFolder_;
    QString playerAccountName_;
};

} // namespace brisklet
