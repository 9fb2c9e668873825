#include "stream/PlayerLauncher.h"

#include "platform/Failure.h"
#include "platform/InstalledProgram.h"
#include "platform/ProcessStarter.h"
#include "platform/Registry.h"
#include "stream/PlayerCommand.h"

namespace brisklet {

namespace {
constexpr qsizetype kPlaceholderLength = 5; // the blank and the quoted "%1" of the registered command
}

QString PlayerLauncher::stopCommandFor(uid_t user)
{
    if (user == 0)
        return QStringLiteral("pkill -x -U 0,nobody vlc");
    return QStringLiteral("pkill -x -U %1 vlc").arg(user);
}

PlayerLauncher::PlayerLauncher(ProcessStarter& processes, const Registry& registry, PlayerSearchPlaces places)
    : processes_(processes), registry_(registry), places_(std::move(places))
{
}

void PlayerLauncher::StopPlayers()
{
    processes_.start(stopCommand());
}

QString PlayerLauncher::FindPlayerCommand() const
{
    if (const std::optional<QString> registered = registry_.readIfPresent(playerCommandValue())) {
        if (registered->size() < kPlaceholderLength)
            throw Failure(QStringLiteral("The player command in %1 is shorter than five characters: \"%2\"")
                              .arg(registry_.locationOf(playerCommandValue()), *registered));
        return registered->left(registered->size() - kPlaceholderLength);
    }
    const ProgramSearch entry = findDesktopEntryCommand(places_.applicationDirs, QStringLiteral("vlc.desktop"));
    if (entry.command)
        return *entry.command;
    const ProgramSearch program = findProgram(places_.programDirs, QStringLiteral("vlc"));
    if (program.command)
        return *program.command;
    QString line = QStringLiteral("No player found: no command in %1, no vlc.desktop, no vlc on the PATH")
                       .arg(registry_.locationOf(playerCommandValue()));
    const QStringList passedOver = entry.passedOver + program.passedOver;
    if (!passedOver.isEmpty())
        line += QStringLiteral(" (passed over: ") + passedOver.join(QStringLiteral("; ")) + QLatin1Char(')');
    throw Failure(line);
}

void PlayerLauncher::StartPlayer(const QString& command, const QString& arguments)
{
    processes_.start(ComposePlayerCommandLine(command, arguments));
}

} // namespace brisklet
