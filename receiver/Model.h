// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// What the program knows of a receiver, whichever web interface it speaks. Each dialect has
// its own reader that fills these from its replies (receiver/Enigma1Reader.h,
// receiver/Enigma2Reader.h); everything above reads only these.

#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace brisklet {

// What a bouquet entry is. Hidden entries (spacers, services the box keeps out of sight) are
// no services the user sees and never reach a list.
enum class ServiceKind { Tv, Radio, Marker, Iptv, Alternatives };

struct Service {
    // Exactly as the box gave it. A null text when the entry names none (a marker, a damaged
    // line): such an entry zaps nowhere.
    QString reference;
    QString name;      // as the list shows it (a marker's without the dashes the list adds)
    ServiceKind kind = ServiceKind::Tv;
    friend bool operator==(const Service&, const Service&) = default;
};

struct Bouquet {
    QString reference; // a null text when the entry names none
    QString name;
    friend bool operator==(const Bouquet&, const Bouquet&) = default;
};

// A list as read from one reply: at most kMaxListItems items, the rest counted only.
template <typename Item>
struct ItemList {
    QList<Item> items;
    qsizetype leftOut = 0;  // items beyond the list limit
    qsizetype namesCut = 0; // names longer than any box sends, shortened
};

struct Event {
    QString id;
    std::optional<qint64> start;    // Unix seconds; nothing when the box gave no usable time
    std::optional<qint64> duration; // seconds
    QString title;
    QString shortDescription;
    QString longDescription;
    bool textCut = false; // a text was longer than any box sends and was shortened
    friend bool operator==(const Event&, const Event&) = default;
};

struct AudioStream {
    QString pid;      // decimal text as the box sent it
    QString codec;    // "MPEG", "AC3", ... ; may be empty
    QString language; // a LanguageCodeTable code ("GER"), or empty when the box names none we know
    friend bool operator==(const AudioStream&, const AudioStream&) = default;
};

enum class PowerState { Running, Standby };

// What the stream follower learns of the current service.
// ByPids: an Enigma1 reply, read by its PIDs alone. The others are Enigma2's: whether the box
// plays something that can be streamed.
enum class Playback { ByPids, Playing, Standby, Nothing };

// The stream identifiers of the receiver's current channel. On Enigma1 the PIDs are the
// getPMT reply's own characters, never converted: one to four hexadecimal digits, or empty
// where the reply has anything else there. On Enigma2 they are the box's decimal texts.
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
    // Enigma2: every audio track the box lists, in its order (the order of the stream's tracks).
    QList<AudioStream> AudioStreams = {};
    // Enigma2 IPTV service: the address its reference names, played in place of the box's stream.
    QString StreamUrl = {};
    Playback State = Playback::ByPids;

    friend bool operator==(const ProgramMap&, const ProgramMap&) = default;
};

} // namespace brisklet
