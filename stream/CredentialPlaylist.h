// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/Descriptor.h"

#include <QString>

namespace brisklet {

// Hands the player a stream address that carries a password without showing it on the
// player's command line, where any account can read it (ps): the address goes into a playlist
// in a file that has no name in any folder, so no other account can open it at any time, and
// it is gone once the player and we have closed it. The player gets it as its descriptor 3
// and reads it through the name "fd://3".
class CredentialPlaylist {
public:
    // An empty folder stands for defaultFolder(), looked up at the first write. The file is
    // made on that folder's file system. Playlists that earlier versions left there by name
    // are removed at once.
    explicit CredentialPlaylist(QString folder = {});

    // The user's runtime folder, or root's /run/brisklet (StartedPrograms::defaultFolder()).
    static QString defaultFolder();

    // Replaces the playlist with one that plays `url`, and returns the name the player reads it
    // by. Throws Failure; the message never holds the address.
    QString write(const QString& url);

    // The playlist written last, for the next player start; the caller closes it once the player
    // has it. Empty when nothing was written since the last call.
    Descriptor takeFile() { return std::move(file_); }

private:
    QString folder_;
    Descriptor file_;
};

} // namespace brisklet
