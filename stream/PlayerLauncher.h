#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace brisklet {

class Failure;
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

    // A player that ends on its own soon after its start is reported to `reportPlayerFailure`
    // (by default to standard error).
    using PlayerFailureReport = std::function<void(const Failure&)>;
    PlayerLauncher(ProcessStarter& processes, const Registry& registry, PlayerFailureReport reportPlayerFailure = {});

    // Stops every running player, ours or not, and returns at once. Throws Failure.
    void StopPlayers();

    // The registered "Play" command less its last five characters (the file placeholder
    // and the blank before it), quotes and all. Throws Failure.
    QString FindPlayerCommand() const;

    // Starts command + " " + arguments and returns at once. Throws Failure when it cannot be
    // started; if it ends within seconds without having been stopped, reports that later, with
    // its exit status and the last line it printed.
    void StartPlayer(const QString& command, const QString& arguments);

private:
    ProcessStarter& processes_;
    const Registry& registry_;
    PlayerFailureReport reportPlayerFailure_;
    // A player that ends after a later stop was stopped, not failed. Shared with the reports
    // still to come, which then outlive no launcher.
    std::shared_ptr<quint64> stopsSent_ = std::make_shared<quint64>(0);
};

} // namespace brisklet
