// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/UserFolders.h"

#include "platform/LocalPath.h"

#include <QDir>
#include <QFile>
#include <pwd.h>
#include <unistd.h>

namespace brisklet {

namespace {

QString variable(const char* name)
{
    // An unset variable gives an empty text, which fails every absolute-path check and so falls
    // back.
    return pathFromLocal(qgetenv(name));
}

QStringList absoluteFolders(const QString& list)
{
    QStringList folders;
    // Empty entries (the current folder, to a shell) are skipped with the relative ones.
    for (const QString& folder : list.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (folder.startsWith(QLatin1Char('/'))) // a relative entry would depend on where we were started
            folders.append(folder);
    return folders;
}

QString absoluteOr(const char* name, const QString& fallback)
{
    const QString value = variable(name);
    // For example, a relative XDG_CONFIG_HOME of "cfg" yields home + "/.config".
    return value.startsWith(QLatin1Char('/')) ? value : fallback;
}

} // namespace

QString homeFolder()
{
    const QString home = variable("HOME");
    if (home.startsWith(QLatin1Char('/')))
        return home;
    // The account of the real user is asked. With no account entry, the root folder is returned.
    const passwd* account = ::getpwuid(::getuid());
    return account ? pathFromLocal(account->pw_dir) : QDir::rootPath();
}

UserFolders UserFolders::fromEnvironment()
{
    UserFolders folders;
    const QString home = homeFolder();
    folders.configHome = absoluteOr("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    folders.dataHome = absoluteOr("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    folders.dataDirs = absoluteFolders(variable("XDG_DATA_DIRS"));
    // The defaults apply only when no absolute entry is left, whether the variable is unset or
    // holds only relative entries.
    if (folders.dataDirs.isEmpty())
        folders.dataDirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    // PATH keeps its order, with relative and empty entries dropped; the list may end up empty.
    folders.programDirs = absoluteFolders(variable("PATH"));
    return folders;
}

QStringList UserFolders::applicationDirs() const
{
    // The data folders follow in the order dataDirs holds them.
    QStringList dirs{dataHome + QStringLiteral("/applications")};
    for (const QString& dir : dataDirs)
        dirs.append(dir + QStringLiteral("/applications"));
    return dirs;
}

} // namespace brisklet
