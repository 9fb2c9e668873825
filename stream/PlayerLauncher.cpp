#include "stream/PlayerLauncher.h"

#include "platform/Failure.h"
#include "platform/ProcessStarter.h"
#include "platform/Registry.h"
#include "stream/PlayerCommand.h"

namespace brisklet {

namespace {
constexpr qsizetype kPlaceholderLength = 5; // the blank and the quoted "%1" of the registered command
}

PlayerLauncher::PlayerLauncher(ProcessStarter& processes, const Registry& registry)
    : processes_(processes), registry_(registry)
{
}

void PlayerLauncher::StopPlayers()
{
    processes_.start(stopCommand());
}

QString PlayerLauncher::FindPlayerCommand() const
{
    const QString registered = registry_.read(playerCommandValue());
    if (registered.size() < kPlaceholderLength)
        throw Failure(QStringLiteral("The player's registered command %1 is shorter than five characters: \"%2\"")
                          .arg(playerCommandValue(), registered));
    return registered.left(registered.size() - kPlaceholderLength);
}

void PlayerLauncher::StartPlayer(const QString& command, const QString& arguments)
{
    processes_.start(ComposePlayerCommandLine(command, arguments));
}

} // namespace brisklet
