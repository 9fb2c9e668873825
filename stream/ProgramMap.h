// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>

namespace brisklet {

class Receiver;
class ReceiverClient;

// The stream identifiers of the receiver's current channel, cut from its getPMT reply.
// PIDs are the reply's own characters, never converted: one to four hexadecimal digits, or
// empty where the reply has anything else there.
struct ProgramMap {
    QString PmtPid;
    QString VideoPid;
    QString AudioPid1;       // first audio stream of the chosen audio type
    bool HasSecondAudio = false;
    QString AudioPid2;       // empty unless HasSecondAudio
    QString AudioLanguage1;  // as the reply writes it; read only with a second audio stream
    QString AudioLanguage2;
    QString PcrPid;
    QString ServiceReference; // Enigma2: the service whose stream is played; empty on Enigma1

    friend bool operator==(const ProgramMap&, const ProgramMap&) = default;
};

// Reduces a getPMT reply to its ProgramMap. Pure; never reads outside the reply.
ProgramMap ParseProgramMap(const QString& reply);

// The receiver's getPMT reply as text, fetched through Inet1. Throws Failure.
QString FetchProgramMap(ReceiverClient& client);

// The program map of the receiver's current service in either dialect. Throws Failure.
ProgramMap FetchCurrentProgramMap(Receiver& receiver);

} // namespace brisklet
