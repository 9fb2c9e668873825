// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace brisklet {

// The Exec line of a desktop entry's [Desktop Entry] group, unquoted and without its field
// codes (%U, %f, ...), written again as a command line for ProcessStarter: blanks separate,
// double quotes group. Nothing when there is no Exec line, it names no program, or an
// argument holds a double quote, which such a command line cannot carry.
std::optional<QString> desktopEntryCommand(const QByteArray& entry);

// Where an installed program was found, and what was passed over on the way.
struct ProgramSearch {
    std::optional<QString> command; // a command line prefix that starts the program
    QStringList passedOver;         // files seen but not used, each with the reason
};

// The first desktop entry `fileName` in `folders` that root or the user owns and no other
// account may write, as desktopEntryCommand() gives it.
ProgramSearch findDesktopEntryCommand(const QStringList& folders, const QString& fileName);

// The first executable `name` in `folders` (the PATH) that no other account could change, nor
// any folder above it (see StrictModes.h), as its absolute path with links resolved, quoted.
// Entries of `folders` that are empty or relative are skipped.
ProgramSearch findProgram(const QStringList& folders, const QString& name);

// The absolute path to start `program` by, with links resolved: a name without a slash is found
// as findProgram() finds it; a path must be absolute. Throws Failure, naming what was passed
// over, when there is none that no other account could change.
QString resolveProgram(const QString& program, const QStringList& folders);

} // namespace brisklet
