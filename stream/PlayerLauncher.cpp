// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/PlayerLauncher.h"

#include "platform/Failure.h"
#include "platform/InstalledProgram.h"
#include "platform/ProcessStarter.h"
#include "platform/Registry.h"
#include "stream/PlayerCommand.h"

#include <cstdio>

namespace brisklet {

namespace {
constexpr qsizetype kPlaceholderLength = 5; // the blank and the quoted "%1" of the registered command
// A player found by itself is kept from handing a new start to one already running (its
// one-instance mode, which its desktop entry asks for with --started-from-file): that one may be
// an old player still stopping, which would swallow the start. The registered command of the
// set-up step says the same itself.
const QString kNoHandOver = QStringLiteral(" --no-one-instance --no-one-instance-when-started-from-file");
}

PlayerLauncher::PlayerLauncher(ProcessStarter& processes, const Registry& registry, PlayerSearchPlaces places,
                               PlayerFailureReport reportPlayerFailure)
    : processes_(processes), registry_(registry), places_(std::move(places)),
      reportPlayerFailure_(std::move(reportPlayerFailure))
{
    if (!reportPlayerFailure_)
        reportPlayerFailure_ = [](const Failure& failure) { std::fprintf(stderr, "%s\n", failure.what()); };
}

void PlayerLauncher::StopPlayers()
{
    ++*stopsSent_;
    processes_.stopWatched();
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
        return *entry.command + kNoHandOver;
    const ProgramSearch program = findProgram(places_.programDirs, QStringLiteral("vlc"));
    if (program.command)
        return *program.command + kNoHandOver;
    QString line = QStringLiteral("No player found: no command in %1, no vlc.desktop, no vlc on the PATH")
                       .arg(registry_.locationOf(playerCommandValue()));
    const QStringList passedOver = entry.passedOver + program.passedOver;
    if (!passedOver.isEmpty())
        line += QStringLiteral(" (passed over: ") + passedOver.join(QStringLiteral("; ")) + QLatin1Char(')');
    throw Failure(line);
}

void PlayerLauncher::StartPlayer(const QString& command, const QString& arguments, Descriptor handedFile)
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
    }, handedFile.get());
}

} // namespace brisklet
