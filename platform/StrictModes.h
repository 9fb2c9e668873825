// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>
#include <optional>
#include <sys/types.h>

namespace brisklet {

// Whether an account other than root and the running user could change what stands at a path,
// in the manner of OpenSSH's strict modes. Links are resolved first; then each entry from the
// path's own up to the user's home (when the path lies inside it), else up to "/", must belong
// to root or the user and be writable by no group or other account. A folder with the sticky
// bit that belongs to root (as /tmp does) is safe for an entry inside it that belongs to root or
// the user. A missing end of the path counts as the user's, who would make it.
//
// Nothing when it is safe; otherwise the entry another account may write, named for the user.
// With `checkPathItself` false, only the folders above the path are judged.
std::optional<QString> writableByOthers(const QString& path, const QString& home, bool checkPathItself = true);

// True for an entry that root or the running user owns and no group or other account may write.
bool ownedByUserOrRoot(uid_t owner, mode_t mode);

} // namespace brisklet
