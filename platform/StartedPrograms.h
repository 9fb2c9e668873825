// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/Descriptor.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace brisklet {

// A program we started, as the kernel knows it: a process id alone may be reused by another
// program once ours has ended; together with the start time it names one process only.
struct StartedProgram {
    pid_t pid = 0;
    quint64 startTime = 0; // clock ticks after boot, from /proc/<pid>/stat
    uid_t account = 0;     // the account it runs as
    QByteArray session;    // the private folder made for its start, or empty
};

// The start time of a running process, or nothing when there is none of that id.
std::optional<quint64> processStartTime(pid_t pid);

// The record of the programs started, in this run or an earlier one, kept in the runtime
// folder as the file "players"; locked against other runs of the program while this lives.
class StartedPrograms {
public:
    // Makes the folder (0700; 0711 for root, whose players must reach their folders in it)
    // when missing; refuses one that is a link, is another account's, or lies below a folder
    // another account may write. Throws Failure.
    explicit StartedPrograms(const QString& folder);

    // $XDG_RUNTIME_DIR/brisklet when that is set and absolute, else /tmp/brisklet-<uid>;
    // for root /run/brisklet, where the player's private folders live too.
    static QString defaultFolder();

    // Those recorded that still run, each checked by id, start time and account.
    std::vector<StartedProgram> running() const;
    // Records one more; forgets those that have ended.
    void add(const StartedProgram& program);
    // Sends SIGTERM to each that still runs, checked through a descriptor of the process
    // itself, so an id reused meanwhile is never signalled.
    void stopAll();

    int folder() const { return folder_.get(); }
    const QString& folderPath() const { return path_; }

private:
    std::vector<StartedProgram> read() const;
    void write(const std::vector<StartedProgram>& programs);

    QString path_;
    Descriptor folder_;
    Descriptor file_;
};

} // namespace brisklet
