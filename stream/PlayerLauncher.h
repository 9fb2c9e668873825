// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/Descriptor.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <sys/types.h>
#include <unistd.h>

namespace brisklet {

class Failure;
class ProcessStarter;
class Registry;

// Where the player is looked for when no command is stored for it.
struct PlayerSearchPlaces {
    QStringList applicationDirs; // searched for its desktop entry "vlc.desktop", in order
    QStringList programDirs;     // searched for the program "vlc", in order (the PATH)
};

// Stops the user's players, finds the player's command and starts it.
class PlayerLauncher {
public:
    static QString playerCommandValue()
    {
        return QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Applications\\vlc.exe\\shell\\Play\\command\\");
    }

    // With no search places, only a stored command is used. A player that ends on its own soon
    // after its start is reported to `reportPlayerFailure` (by default to standard error).
    using PlayerFailureReport = std::function<void(const Failure&)>;
    PlayerLauncher(ProcessStarter& processes, const Registry& registry, PlayerSearchPlaces places = {},
                   PlayerFailureReport reportPlayerFailure = {});

    // Stops every player this program started, in this run or an earlier one, that still runs
    // (root's run as the player's account), and returns at once; never another player of the
    // user's. Throws Failure.
    void StopPlayers();

    // The stored "Play" command less its last five characters (the file placeholder and the
    // blank before it), quotes and all. With none stored: the Exec line of the player's desktop
    // entry without its field codes, else "vlc" found on the PATH. Throws Failure.
    QString FindPlayerCommand() const;

    // Starts ComposePlayerCommandLine(command, arguments) and returns at once; `handedFile`, when
    // open, is the player's descriptor 3 (the credential playlist). Throws Failure when it cannot
    // be started; if it ends within seconds without having been stopped, reports that later,
    // with its exit status and the last line it printed.
    void StartPlayer(const QString& command, const QString& arguments, Descriptor handedFile = Descriptor());

private:
    ProcessStarter& processes_;
    const Registry& registry_;
    PlayerSearchPlaces places_;
    PlayerFailureReport reportPlayerFailure_;
    // A player that ends after a later stop was stopped, not failed. Shared with the reports
    // still to come, which then outlive no launcher.
    std::shared_ptr<quint64> stopsSent_ = std::make_shared<quint64>(0);
};

} // namespace brisklet
