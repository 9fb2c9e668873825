// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/InstalledProgram.h"

#include "platform/Failure.h"
#include "platform/LocalPath.h"
#include "platform/StoreFile.h"
#include "platform/StrictModes.h"

#include <QFile>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace brisklet {

namespace {

// The escapes of a desktop entry's string values: \s \n \t \r \\.
QString unescapeValue(const QString& value)
{
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash as the last character has nothing to escape and is copied as it stands. Each
        // other backslash takes the character after it, so `a\sb` becomes `a b` and `\\` becomes
        // one backslash.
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

// `quoted` records whether any part of the argument came from inside double quotes, so a quoted
// `"%f"` is kept as text instead of being dropped as a field code.
struct ExecArgument {
    QString text;
    bool quoted = false;
};

// Blanks separate; double quotes group, and inside them a backslash takes the next character.
QList<ExecArgument> splitExec(const QString& exec)
{
    QList<ExecArgument> arguments;
    ExecArgument current;
    // `inArgument` says an argument has begun even if it is still empty, so a bare `""` still
    // yields one empty argument.
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            // Inside quotes, blanks belong to the argument. A backslash as the last character of
            // the line is kept as text.
            if (c == QLatin1Char('\\') && i + 1 < exec.size())
                current.text += exec[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                current.text += c;
        } else if (c == QLatin1Char('"')) {
            // An opening quote can join text already begun, so `a"b c"` gives the single argument
            // `ab c`.
            quoted = current.quoted = inArgument = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            // A run of blanks adds no empty arguments, because `inArgument` is already false after
            // the first blank.
            if (inArgument)
                arguments.append(current);
            current = {};
            inArgument = false;
        } else {
            current.text += c;
            inArgument = true;
        }
    }
    // An unclosed quote is not refused: the text up to the end forms the last argument.
    if (inArgument)
        arguments.append(current);
    return arguments;
}

// "%%" is a percent sign; every other field code stands for something the launcher fills in.
QString withoutFieldCodes(const QString& argument)
{
    // A field code inside a longer argument is dropped along with its letter, and a lone trailing
    // '%' is dropped too: `--file=%f` gives `--file=` and `100%%` gives `100%`.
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
    // Only an argument that is exactly '%' plus one character other than '%', such as `%U`, counts
    // as a whole field code.
    return argument.size() == 2 && argument[0] == QLatin1Char('%') && argument[1] != QLatin1Char('%');
}

} // namespace

std::optional<QString> desktopEntryCommand(const QByteArray& entry)
{
    QString group;
    std::optional<QString> exec;
    // Lines before any group header fall in an empty group and are ignored. trimmed() also removes
    // the '\r' of CRLF line ends.
    for (const QString& line : QString::fromUtf8(entry).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('['))) {
            // Keys of every other group, such as action groups, are skipped because `group` then
            // differs.
            group = trimmed.mid(1, trimmed.indexOf(QLatin1Char(']')) - 1);
            continue;
        }
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        // Only the first Exec key of the group counts; later ones are ignored. A localized key
        // such as `Exec[xx]` does not match.
        if (group == QLatin1String("Desktop Entry") && equals > 0
            && trimmed.left(equals).trimmed() == QLatin1String("Exec") && !exec)
            exec = unescapeValue(trimmed.mid(equals + 1).trimmed());
    }
    if (!exec)
        return std::nullopt;

    QStringList command;
    for (const ExecArgument& argument : splitExec(*exec)) {
        // An unquoted whole field code leaves no argument behind. A quoted one goes through
        // withoutFieldCodes(), comes out empty and is written as `""`.
        if (!argument.quoted && isFieldCode(argument.text))
            continue;
        const QString text = withoutFieldCodes(argument.text);
        // The command line has no escape for '"', so such an argument would split differently when
        // read again.
        if (text.contains(QLatin1Char('"')))
            return std::nullopt;
        // Empty arguments and arguments with blanks are quoted so they split back the same:
        // `/opt/My App/run` becomes `"/opt/My App/run"`.
        const bool needsQuotes = text.isEmpty() || text.contains(QLatin1Char(' ')) || text.contains(QLatin1Char('\t'));
        command.append(needsQuotes ? QLatin1Char('"') + text + QLatin1Char('"') : text);
    }
    // For example, `Exec=%U` leaves no words and `Exec=""` leaves an empty first word; neither
    // names a program.
    if (command.isEmpty() || command.first() == QLatin1String("\"\""))
        return std::nullopt;
    return command.join(QLatin1Char(' '));
}

ProgramSearch findDesktopEntryCommand(const QStringList& folders, const QString& fileName)
{
    // Folders are tried in order. An absent entry is skipped without a note. A refused entry, or
    // one without a usable Exec line, is noted in passedOver and the search goes on.
    ProgramSearch search;
    for (const QString& folder : folders) {
        const QString path = folder + QLatin1Char('/') + fileName;
        try {
            const std::optional<StoreFileContents> entry = readStoreFile(folder, {fileName}, StoreTrust::Administered);
            if (!entry)
                continue;
            // This is reassigned for each entry read, so a search that ends without a usable entry
            // returns no command.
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

namespace {

// An executable regular file at `path` that no other account could change, by its canonical
// path; nothing when there is no such program; `why` says why one that is there is refused.
std::optional<QString> safeProgramAt(const QString& path, QString& why)
{
    // stat() follows links, so a link to an executable regular file passes this check. A missing
    // file, a folder or a non-executable file gives nothing and leaves `why` empty, so it is
    // passed over without a note.
    const QByteArray local = localPath(path);
    struct stat status {};
    if (::stat(local.constData(), &status) != 0 || !S_ISREG(status.st_mode) || ::access(local.constData(), X_OK) != 0)
        return std::nullopt;
    if (const std::optional<QString> unsafe = writableByOthers(path, QString())) {
        why = path + QStringLiteral(": refused, as ") + *unsafe;
        return std::nullopt;
    }
    // realpath() resolves links and dot segments into a buffer of PATH_MAX bytes. pathFromLocal()
    // keeps any non-UTF-8 bytes of the result.
    char resolved[PATH_MAX];
    if (!::realpath(local.constData(), resolved)) {
        why = path + QStringLiteral(": cannot be looked up");
        return std::nullopt;
    }
    return pathFromLocal(resolved);
}

} // namespace

ProgramSearch findProgram(const QStringList& folders, const QString& name)
{
    ProgramSearch search;
    for (const QString& folder : folders) {
        if (!folder.startsWith(QLatin1Char('/')))
            continue; // empty or relative: it would name the folder we happen to be in
        // A fresh `why` for each folder keeps one folder's reason from being reported for the
        // next.
        QString why;
        const std::optional<QString> path = safeProgramAt(folder + QLatin1Char('/') + name, why);
        if (!path) {
            if (!why.isEmpty())
                search.passedOver.append(why);
            continue;
        }
        if (path->contains(QLatin1Char('"'))) {
            search.passedOver.append(*path + QStringLiteral(": its path holds a double quote"));
            continue;
        }
        // For example, `/usr/bin/player` becomes `"/usr/bin/player"`. The path is quoted so that
        // blanks in it survive as one word.
        search.command = QLatin1Char('"') + *path + QLatin1Char('"');
        return search;
    }
    return search;
}

QString resolveProgram(const QString& program, const QStringList& folders)
{
    // Any name holding a slash is taken as a path and never looked up in `folders`.
    if (program.contains(QLatin1Char('/'))) {
        if (!program.startsWith(QLatin1Char('/')))
            throw Failure(QStringLiteral("Cannot start the program %1: it is named by a relative path").arg(program));
        QString why;
        if (const std::optional<QString> path = safeProgramAt(program, why))
            return *path;
        throw Failure(QStringLiteral("Cannot start the program %1: %2")
                          .arg(program, why.isEmpty() ? QStringLiteral("there is no executable file of that name") : why));
    }
    const ProgramSearch search = findProgram(folders, program);
    // Strips the quotes that findProgram() added: for `"/usr/bin/x"` (12 characters), mid(1, 10)
    // gives `/usr/bin/x`.
    if (search.command)
        return search.command->mid(1, search.command->size() - 2);
    QString line = QStringLiteral("Cannot start the program %1: it is in no folder of the PATH").arg(program);
    if (!search.passedOver.isEmpty())
        line += QStringLiteral(" (passed over: ") + search.passedOver.join(QStringLiteral("; ")) + QLatin1Char(')');
    throw Failure(line);
}

} // namespace brisklet
