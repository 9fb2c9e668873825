#pragma once

#include <QString>
#include <QStringList>

namespace brisklet {

// Starts one command line as a separate process and does not wait for it.
class ProcessStarter {
public:
    virtual ~ProcessStarter() = default;
    // Throws Failure when the program cannot be started.
    virtual void start(const QString& commandLine) = 0;
};

// Splits a command line the way Windows does: blanks separate, double quotes group,
// "" is an empty argument. No shell, no expansion of any kind.
QStringList splitCommandLine(const QString& commandLine);

// Splits the line with splitCommandLine() and starts it detached.
class DetachedProcessStarter final : public ProcessStarter {
public:
    void start(const QString& commandLine) override;
};

} // namespace brisklet
