// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>

namespace brisklet {

// Hands the player a stream address that carries a password without showing it on the
// player's command line, where any account can read it (ps): the address goes into a
// playlist file that only the player may read, and the player gets the file's name.
// Run by a normal user, the folder is the user's own (0700) and the file 0600. Run as root,
// the player runs unprivileged through the registered wrapper, as nobody:nogroup: the folder
// and file then belong to root with group nogroup (0750 and 0640), readable by the player and
// by no other account, writable by none.
class CredentialPlaylist {
public:
    // An empty folder stands for defaultFolder(), looked up at the first write.
    explicit CredentialPlaylist(QString folder = {});

    // $XDG_RUNTIME_DIR/brisklet for a user; /run/brisklet for root.
    static QString defaultFolder();

    // Replaces the playlist with one that plays `url`, and returns the file's path.
    // Throws Failure; the message never holds the address.
    QString write(const QString& url);

private:
    QString folder_;
};

} // namespace brisklet
