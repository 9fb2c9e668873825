// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "stream/ProgramMap.h"

#include <QString>

namespace brisklet {

// The Transcode panel's texts at the moment of a player start, each exactly as it stands.
struct TranscodeOptions {
    QString outputMethod;       // Combo2, "access"
    QString destinationAddress; // Text8, "url" before the colon
    QString destinationPort;    // Text2, "url" after the colon
    QString encapsulation;      // Combo1(0), "mux"
    QString videoCodec;         // Combo1(1), "vcodec"
    QString videoBitrate;       // Combo1(2), "vb"
    QString scale;              // Combo1(3), "scale"
    QString audioCodec;         // Combo1(4), "acodec"
    QString audioBitrate;       // Combo1(5), "ab"
    QString channels;           // Combo1(6), "channels"
};

// The player option that transcodes the stream and sends it on:
// "--sout=#transcode{vcodec=...}:duplicate{dst=std{access=...,mux=...,url=address:port}}".
QString BuildTranscodeChain(const TranscodeOptions& options);

// The stream address on the receiver's streaming port with the PIDs in the order
// PMT, video, audio (one or two), PCR, then the audio track option.
QString BuildPlayerArguments(const ProgramMap& map, const QString& address, int audioChannel);

// The stream address alone: Enigma1 streams by PIDs on port 31339; an Enigma2 service
// (ServiceReference set) streams on port 8001 by its reference, encoded once, with the
// credentials, encoded, when given; an IPTV service (StreamUrl set) from its own address.
QString BuildStreamUrl(const ProgramMap& map, const QString& address, const QString& user = {},
                       const QString& password = {});
// " --audio-track 0", or the chosen track when the map has a second audio stream.
QString AudioTrackOption(const ProgramMap& map, int audioChannel);

// The command line a player start runs: the registered command, " --no-qt-recentplay ", the
// arguments.
QString ComposePlayerCommandLine(const QString& command, const QString& arguments);

} // namespace brisklet
