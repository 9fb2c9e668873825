#include "platform/ProcessStarter.h"

#include "platform/Failure.h"

#include <QProcess>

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
