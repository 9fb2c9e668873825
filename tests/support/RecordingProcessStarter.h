// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/Failure.h"
#include "platform/ProcessStarter.h"

#include <QByteArray>
#include <QStringList>
#include <unistd.h>
#include <vector>

namespace brisklet::test {

// Records each command line instead of starting it; can be told to fail.
class RecordingProcessStarter final : public ProcessStarter {
public:
    // What a stop of the watched programs is recorded as, among the command lines.
    static QString stopLine() { return QStringLiteral("(stop the players started)"); }

    void start(const QString& commandLine) override
    {
        if (failWhen && failWhen(commandLine))
            throw Failure(QStringLiteral("Cannot start %1").arg(commandLine));
        started.append(commandLine);
    }

    // Recorded like start(); the report is kept so a test can tell how the program "ended",
    // and what the handed file held (empty when none was handed).
    void startWatched(const QString& commandLine, EarlyEndReport onEarlyEnd, int handedFile) override
    {
        start(commandLine);
        earlyEndReports.push_back(std::move(onEarlyEnd));
        QByteArray handed;
        char buffer[4096];
        ssize_t got = 0;
        for (off_t at = 0; handedFile >= 0 && (got = ::pread(handedFile, buffer, sizeof buffer, at)) > 0; at += got)
            handed.append(buffer, got);
        handedFiles.push_back(handed);
    }

    void stopWatched() override
    {
        if (failWhen && failWhen(stopLine()))
            throw Failure(QStringLiteral("Cannot stop the players"));
        started.append(stopLine());
    }

    QStringList started;
    std::vector<QByteArray> handedFiles; // one per watched start, in order
    std::vector<EarlyEndReport> earlyEndReports; // one per watched start, in order
    std::function<bool(const QString&)> failWhen;
};

} // namespace brisklet::test
