#pragma once

#include <QString>

namespace brisklet {

class ProcessStarter;
class Registry;

// Stops every player, finds the player's registered command and starts it.
class PlayerLauncher {
public:
    static QString stopCommand() { return QStringLiteral("pkill -x vlc"); }
    static QString playerCommandValue()
    {
        return QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Applications\\vlc.exe\\shell\\Play\\command\\");
    }

    PlayerLauncher(ProcessStarter& processes, const Registry& registry);

    // Stops every running player, ours or not, and returns at once. Throws Failure.
    void StopPlayers();

    // The registered "Play" command less its last five characters (the file placeholder
    // and the blank before it), quotes and all. Throws Failure.
    QString FindPlayerCommand() const;

    // Starts command + " " + arguments and returns at once. Throws Failure.
    void StartPlayer(const QString& command, const QString& arguments);

private:
    ProcessStarter& processes_;
    const Registry& registry_;
};

} // namespace brisklet
