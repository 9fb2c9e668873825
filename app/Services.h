// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "stream/PlayerLauncher.h"

#include <QString>
#include <functional>

namespace brisklet {

class Alerts;
class Clock;
class Drive;
class HttpClient;
class ProcessStarter;
class Registry;

// The platform services the window works through, injected at start-up:
// main() passes the real ones, tests fakes or temporary folders.
struct Services {
    Registry& registry;
    Drive& drive;
    Clock& clock;
    ProcessStarter& processes;
    HttpClient& inet1; // every request but one
    HttpClient& inet2; // the channel-information request of the guide
    Alerts& alerts;
    std::function<void()> endProgram; // ends the program through the event loop, with status 0
    PlayerSearchPlaces playerSearch = {}; // where the player is found when none is stored
    // Where the player's private playlist goes when an Enigma2 stream needs credentials;
    // empty: CredentialPlaylist::defaultFolder().
    QString playerPlaylistFolder = {};
};

} // namespace brisklet
