// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>

namespace brisklet {

class Drive;
class FileRegistry;

// Earlier versions kept one set of settings for every user of the machine, in
// <formerFolder>/registry and the bouquet list in <formerFolder>/drive_c. While the user's own
// store holds none of the connection or language values, those found there are copied into it,
// and the bouquet list into the user's drive C when it has none; so this happens once. Only
// files that root or the user owns and no other account may write are taken, since another
// account could have planted the rest. The player command is never taken.
// Returns the one line that tells the user what happened, or nothing to say.
QString importFormerSettings(FileRegistry& store, const Drive& drive, const QString& formerFolder);

} // namespace brisklet
