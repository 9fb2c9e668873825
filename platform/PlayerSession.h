// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/StartedPrograms.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace brisklet {

// The system account a player started by root runs as: the player refuses root, and "nobody"
// is shared by other daemons, whose processes must not reach the player's files.
struct PlayerAccount {
    QString name;
    uid_t uid = 0;
    gid_t gid = 0;
};
inline QString playerAccountName() { return QStringLiteral("brisklet-player"); }
// The command that makes the account (the set-up step runs it).
QString playerAccountCommand();
// Nothing when there is no such account, or it is root's.
std::optional<PlayerAccount> lookUpPlayerAccount(const QString& name);

// What root hands one start of the player, in a folder made fresh for it inside root's runtime
// folder: root's, readable only by root and the account's group (0750). Below it, the home the
// player keeps its settings in (the account's own, 0700) and, on a display that has one, the
// display's key (root's, 0640). Everything is made through open descriptors, never by a path
// another account could change.
struct PlayerSession {
    QByteArray name; // of the folder inside the runtime folder
    QString folder;
    QString home;
    QString displayKey; // empty when none is handed over
};

// Throws Failure.
PlayerSession makePlayerSession(int runtimeFolder, const QString& runtimePath, const PlayerAccount& account,
                                const QByteArray& displayKey);

// Removes the session's folder and all in it, never following a link.
void removePlayerSession(int runtimeFolder, const QByteArray& name);

// Removes the folders of sessions whose player no longer runs, and the playlists that earlier
// versions left in the folder.
void removeStaleSessions(int runtimeFolder, const std::vector<StartedProgram>& running);

// The entries of an X authority file (root's) for `display` (":0", "host:0.0"); empty when it
// has none. Entries for other displays are never handed over.
QByteArray displayKeyEntries(const QByteArray& authorityFile, const QByteArray& display);

// Root's key to its display, read from $XAUTHORITY or ~/.Xauthority, for $DISPLAY; empty when
// there is no display or no key for it.
QByteArray currentDisplayKey();

} // namespace brisklet
