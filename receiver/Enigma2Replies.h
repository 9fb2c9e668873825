// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The XML replies of Enigma2 receivers' /web/ interface, turned into the texts the rest of the
// program already reads from Enigma1 receivers: service lines, a program map reply, a guide text.
// Pure functions; a reply that is no well-formed XML gives nothing.

#include <QHash>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace brisklet::enigma2 {

// The child elements' texts of every element named `recordTag`, by tag name, trimmed.
using Record = QHash<QString, QString>;
std::optional<QList<Record>> readRecords(const QString& xml, const QString& recordTag);

// True when the reply is a device description (<e2deviceinfo>): the receiver speaks /web/.
bool isDeviceInfo(const QString& reply);

// A service name as lists show it: without the emphasis characters U+0086 and U+0087.
QString displayName(const QString& name);

// The TV bouquets of /web/getservices as "reference;name" lines, each ended by LF.
std::optional<QString> bouquetLines(const QString& xml);
// The entries of /web/getservices?sRef= as "reference;name;" lines; markers (flag 64) as
// "1:64:0:0:0:0:0:0:0:0:;name" lines, which list as markers; hidden entries (flag 512) left out.
std::optional<QString> channelLines(const QString& xml);

// <e2instandby> of /web/powerstate.
std::optional<bool> inStandby(const QString& xml);

// <e2sessionid> of /web/session; empty when the reply has none.
std::optional<QString> sessionId(const QString& xml);

struct CurrentService {
    QString reference; // empty when nothing plays
    QString name;      // entities left escaped by the receiver decoded once more
    QString pmtPid, videoPid, audioPid, pcrPid; // decimal texts as sent; "N/A" or empty when absent
};
std::optional<CurrentService> currentService(const QString& xml);

struct AudioTrack {
    QString pid;      // decimal text
    QString language; // the table's three-letter code for a known language name, else as written
};
std::optional<QList<AudioTrack>> audioTracks(const QString& xml);

// The current service as a getPMT reply: its PMT, PCR, video and audio PIDs in four hexadecimal
// digits, every audio track as an MPEG-2 audio stream with its language. Without a usable PMT
// PID the reply of a receiver in standby, so nothing is played.
QString programMapReply(const CurrentService& service, const QList<AudioTrack>& tracks);

// The guide text of a service's now event from /web/epgservicenow: name, start and end time with
// title, descriptions (U+008A a line break). Empty when the reply holds no event.
std::optional<QString> nowEventText(const QString& serviceName, const QString& xml, const QTimeZone& zone);

} // namespace brisklet::enigma2
