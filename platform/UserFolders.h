// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace brisklet {

// Where the running user's own files live, after the XDG base directory rules: an unset,
// empty or relative variable counts as unset.
struct UserFolders {
    QString configHome; // $XDG_CONFIG_HOME, else ~/.config
    QString dataHome;   // $XDG_DATA_HOME, else ~/.local/share
    QStringList dataDirs;    // $XDG_DATA_DIRS, else /usr/local/share and /usr/share
    QStringList programDirs; // the absolute folders of $PATH

    static UserFolders fromEnvironment();

    // The user's settings store and drive C.
    QString registryFolder() const { return configHome + QStringLiteral("/brisklet/registry"); }
    QString driveFolder() const { return dataHome + QStringLiteral("/brisklet/drive_c"); }
    // Where desktop entries are looked for, the user's own first.
    QStringList applicationDirs() const;
};

// $HOME when it is absolute, else the account's home; its bytes kept as they are (LocalPath.h).
QString homeFolder();

// The one machine-wide folder that earlier versions kept settings and the bouquet list in.
inline QString formerMachineFolder() { return QStringLiteral("/var/lib/brisklet"); }

} // namespace brisklet
