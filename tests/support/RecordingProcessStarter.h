#pragma once

#include "platform/Failure.h"
#include "platform/ProcessStarter.h"

#include <QStringList>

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

    QStringList started;
    std::function<bool(const QString&)> failWhen;
};

} // namespace brisklet::test
