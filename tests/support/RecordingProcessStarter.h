// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/Failure.h"
#include "platform/ProcessStarter.h"

#include <QStringList>
#include <vector>

namespace brisklet::test {

// Records each command line instead of starting it; can be told to fail.
class RecordingProcessStarter final : public ProcessStarter {
public:
    void start(const QString& commandLine) override
    {
        if (failWhen && failWhen(commandLine))
            throw Failure(QStringLiteral("Cannot start %1").arg(commandLine));
        started.append(commandLine);
    }

    // Recorded like start(); the report is kept so a test can tell how the program "ended".
    void startWatched(const QString& commandLine, EarlyEndReport onEarlyEnd) override
    {
        start(commandLine);
        earlyEndReports.push_back(std::move(onEarlyEnd));
    }

    QStringList started;
    std::vector<EarlyEndReport> earlyEndReports; // one per watched start, in order
    std::function<bool(const QString&)> failWhen;
};

} // namespace brisklet::test
