// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver/ProgramMapReader.h"

#include <algorithm>

namespace brisklet {

namespace {

const QString kPmtMarker = QStringLiteral("PMT");
const QString kPcrMarker = QStringLiteral("PCR_PID");
const QString kVideoMarker = QStringLiteral("stream_type=02");
const QString kMpeg2AudioMarker = QStringLiteral("stream_type=04");
const QString kMpeg1AudioMarker = QStringLiteral("stream_type=03");
const QString kLanguageOpen = QStringLiteral("<language_code>");
const QString kLanguageClose = QStringLiteral("</language_code>");

constexpr qsizetype kPidWidth = 4;
constexpr qsizetype kStreamMarkerLength = 14; // both stream_type markers
// "stream_type=NN" LF "elementary_PID=": the PID stands 30 characters behind the marker.
constexpr qsizetype kStreamPidDistance = 30;
constexpr qsizetype kPmtPidDistance = 4;  // "PMT("
constexpr qsizetype kPcrPidDistance = 8;  // "PCR_PID="
// The second language element is looked for four characters behind the first closing tag.
constexpr qsizetype kNextLanguageDistance = 20;

constexpr qsizetype kNotFound = -1;

qsizetype find(const QString& reply, const QString& marker, qsizetype from = 0)
{
    return reply.indexOf(marker, from, Qt::CaseSensitive);
}

// A missing marker gives an empty window. Counting from a marker that is not there would
// turn any reply without a program (the standby "result=ERROR", an error page) into
// identifiers made of its first characters, and the player would be restarted on them;
// an empty PID instead tells the monitor there is nothing to play.
QString window(const QString& reply, qsizetype occurrence, qsizetype distance)
{
    if (occurrence == kNotFound)
        return {};
    const qsizetype start = occurrence + distance;
    if (start >= reply.size())
        return {};
    const QString pid = reply.mid(start, kPidWidth); // cut short where the reply ends
    // The PIDs go onto the player's command line: anything but hexadecimal digits there would
    // let the receiver add, drop or merge the player's arguments, so such a window counts as
    // no PID at all.
    const bool isHex = std::all_of(pid.cbegin(), pid.cend(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
    return isHex ? pid : QString();
}

// The language element's text, or empty when its tags are missing or out of order.
QString languageBetween(const QString& reply, qsizetype open, qsizetype close)
{
    if (open == kNotFound || close == kNotFound)
        return {};
    const qsizetype start = open + kLanguageOpen.size();
    if (close < start)
        return {};
    return reply.mid(start, close - start);
}

} // namespace

ProgramMap ParseProgramMap(const QString& reply)
{
    ProgramMap map;

    const qsizetype video = find(reply, kVideoMarker);
    // Receivers that carry MPEG-2 audio offer it in preference to MPEG-1; only one type is played.
    const QString& audioMarker = find(reply, kMpeg2AudioMarker) != kNotFound ? kMpeg2AudioMarker : kMpeg1AudioMarker;
    const qsizetype audio1 = find(reply, audioMarker);
    const qsizetype audio2 = audio1 == kNotFound ? kNotFound : find(reply, audioMarker, audio1 + kStreamMarkerLength);
    const qsizetype pmt = find(reply, kPmtMarker);
    const qsizetype pcr = find(reply, kPcrMarker);

    map.PmtPid = window(reply, pmt, kPmtPidDistance);
    map.VideoPid = window(reply, video, kStreamPidDistance);
    map.AudioPid1 = window(reply, audio1, kStreamPidDistance);
    map.PcrPid = window(reply, pcr, kPcrPidDistance);
    map.HasSecondAudio = audio2 != kNotFound;
    if (!map.HasSecondAudio)
        return map;

    map.AudioPid2 = window(reply, audio2, kStreamPidDistance);

    const qsizetype open1 = find(reply, kLanguageOpen, audio1 + kStreamMarkerLength);
    const qsizetype close1 = find(reply, kLanguageClose, audio1 + kStreamMarkerLength);
    map.AudioLanguage1 = languageBetween(reply, open1, close1);

    // Without a first closing tag there is nothing to count the second element from.
    if (close1 != kNotFound) {
        const qsizetype open2 = find(reply, kLanguageOpen, close1 + kNextLanguageDistance);
        const qsizetype close2 = find(reply, kLanguageClose, close1 + kNextLanguageDistance);
        map.AudioLanguage2 = languageBetween(reply, open2, close2);
    }
    return map;
}

} // namespace brisklet
