#include "stream/PlayerLauncher.h"

#include "platform/Failure.h"
#include "platform/ProcessStarter.h"
#include "platform/Registry.h"
#include "stream/PlayerCommand.h"

#include <cstdio>

namespace brisklet {

namespace {
constexpr qsizetype kPlaceholderLength = 5; // the blank and the quoted "%1" of the registered command
}

PlayerLauncher::PlayerLauncher(ProcessStarter& processes, const Registry& registry,
                               PlayerFailureReport reportPlayerFailure)
    : processes_(processes), registry_(registry), reportPlayerFailure_(std::move(reportPlayerFailure))
{
    if (!reportPlayerFailure_)
        reportPlayerFailure_ = [](const Failure& failure) { std::fprintf(stderr, "%s\n", failure.what()); };
}

void PlayerLauncher::StopPlayers()
{
    ++*stopsSent_;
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
    const quint64 stopsBefore = *stopsSent_;
    const std::weak_ptr<quint64> stops = stopsSent_;
    processes_.startWatched(ComposePlayerCommandLine(command, arguments), [this, stops, stopsBefore](const EarlyEnd& end) {
        const auto stopsNow = stops.lock();
        if (!stopsNow || *stopsNow != stopsBefore)
            return;
        const QString printed = end.lastLine.isEmpty() ? QStringLiteral("it printed nothing")
                                                       : QStringLiteral("its last line: ") + end.lastLine;
        reportPlayerFailure_(Failure(QStringLiteral("The player %1 ended %2 s after its start, with %3; %4")
                                         .arg(end.program, QString::number(end.afterMs / 1000.0, 'f', 1), end.status,
                                              printed)));
    });
}

} // namespace brisklet
