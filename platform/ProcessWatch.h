// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/ProcessStarter.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <sys/types.h>

namespace brisklet {

// Watches one started child: if it ends within the watch time, reports how, with the last
// line of its output file; ever after, reaps it when it ends, so no zombie is left behind.
// Deletes itself once the child is reaped.
class ProcessWatch final : public QObject {
public:
    // `onReaped` runs once the child has ended, however late.
    ProcessWatch(pid_t pid, int outputFile, QString program, std::chrono::milliseconds watchTime,
                 ProcessStarter::EarlyEndReport report, std::function<void()> onReaped = {});
    ~ProcessWatch() override;

private:
    void poll();
    void closeOutput();

    pid_t pid_;
    int output_;
    QString program_;
    std::chrono::milliseconds watchTime_;
    ProcessStarter::EarlyEndReport report_;
    std::function<void()> onReaped_;
    QElapsedTimer sinceStart_;
    QTimer timer_;
};

// The last non-empty line of the file's final few kilobytes, control characters removed and
// shortened to a status-bar line.
QString lastLineOf(int file);

} // namespace brisklet
