// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/InstalledProgram.h"

#include "platform/StoreFile.h"

#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace brisklet {

namespace {

// The escapes of a desktop entry's string values: \s \n \t \r \\.
QString unescapeValue(const QString& value)
{
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        const QChar next = value[++i];
        if (next == QLatin1Char('s'))
            text += QLatin1Char(' ');
        else if (next == QLatin1Char('n'))
            text += QLatin1Char('\n');
        else if (next == QLatin1Char('t'))
            text += QLatin1Char('\t');
        else if (next == QLatin1Char('r'))
            text += QLatin1Char('\r');
        else if (next == QLatin1Char('\\'))
            text += next;
        else // not a value escape: the Exec line's own quoting rule reads it
            text += QLatin1Char('\\') + next;
    }
    return text;
}

struct ExecArgument {
    QString text;
    bool quoted = false;
};

// Blanks separate; double quotes group, and inside them a backslash takes the next character.
QList<ExecArgument> splitExec(const QString& exec)
{
    QList<ExecArgument> arguments;
    ExecArgument current;
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size())
                current.text += exec[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                current.text += c;
        } else if (c == QLatin1Char('"')) {
            quoted = current.quoted = inArgument = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inArgument)
                arguments.append(current);
            current = {};
            inArgument = false;
        } else {
            current.text += c;
            inArgument = true;
        }
    }
    if (inArgument)
        arguments.append(current);
    return arguments;
}

// "%%" is a percent sign; every other field code stands for something the launcher fills in.
QString withoutFieldCodes(const QString& argument)
{
    QString text;
    for (qsizetype i = 0; i < argument.size(); ++i) {
        if (argument[i] != QLatin1Char('%')) {
            text += argument[i];
        } else if (i + 1 < argument.size()) {
            if (argument[++i] == QLatin1Char('%'))
                text += QLatin1Char('%');
        }
    }
    return text;
}

bool isFieldCode(const QString& argument)
{
    return argument.size() == 2 && argument[0] == QLatin1Char('%') && argument[1] != QLatin1Char('%');
}

} // namespace

std::optional<QString> desktopEntryCommand(const QByteArray& entry)
{
    QString group;
    std::optional<QString> exec;
    for (const QString& line : QString::fromUtf8(entry).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('['))) {
            group = trimmed.mid(1, trimmed.indexOf(QLatin1Char(']')) - 1);
            continue;
        }
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        if (group == QLatin1String("Desktop Entry") && equals > 0
            && trimmed.left(equals).trimmed() == QLatin1String("Exec") && !exec)
            exec = unescapeValue(trimmed.mid(equals + 1).trimmed());
    }
    if (!exec)
        return std::nullopt;

    QStringList command;
    for (const ExecArgument& argument : splitExec(*exec)) {
        if (!argument.quoted && isFieldCode(argument.text))
            continue;
        const QString text = withoutFieldCodes(argument.text);
        if (text.contains(QLatin1Char('"')))
            return std::nullopt;
        const bool needsQuotes = text.isEmpty() || text.contains(QLatin1Char(' ')) || text.contains(QLatin1Char('\t'));
        command.append(needsQuotes ? QLatin1Char('"') + text + QLatin1Char('"') : text);
    }
    if (command.isEmpty() || command.first() == QLatin1String("\"\""))
        return std::nullopt;
    return command.join(QLatin1Char(' '));
}

ProgramSearch findDesktopEntryCommand(const QStringList& folders, const QString& fileName)
{
    ProgramSearch search;
    for (const QString& folder : folders) {
        const QString path = folder + QLatin1Char('/') + fileName;
        try {
            const std::optional<StoreFileContents> entry = readStoreFile(folder, {fileName});
            if (!entry)
                continue;
            if (!ownedByUserOrRoot(entry->owner, entry->mode)) {
                search.passedOver.append(path + QStringLiteral(": another account may change it"));
                continue;
            }
            search.command = desktopEntryCommand(entry->bytes);
            if (search.command)
                return search;
            search.passedOver.append(path + QStringLiteral(": no usable Exec line"));
        } catch (const StoreFileRefused& refused) {
            search.passedOver.append(refused.reason());
        }
    }
    return search;
}

ProgramSearch findProgram(const QStringList& folders, const QString& name)
{
    ProgramSearch search;
    for (const QString& folder : folders) {
        const QString path = folder + QLatin1Char('/') + name;
        const QByteArray localPath = QFile::encodeName(path);
        struct stat status {};
        if (::stat(localPath.constData(), &status) != 0 || !S_ISREG(status.st_mode)
            || ::access(localPath.constData(), X_OK) != 0)
            continue;
        if (!ownedByUserOrRoot(status.st_uid, status.st_mode)) {
            search.passedOver.append(path + QStringLiteral(": another account may change it"));
            continue;
        }
        if (path.contains(QLatin1Char('"'))) {
            search.passedOver.append(path + QStringLiteral(": its path holds a double quote"));
            continue;
        }
        search.command = QLatin1Char('"') + path + QLatin1Char('"');
        return search;
    }
    return search;
}

} // namespace brisklet
