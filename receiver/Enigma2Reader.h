// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The Enigma2 reader: the XML replies of a box's /web/ interface, read straight into the model.
// Every reader first lets checkXmlReply refuse declarations, deep nesting and attribute floods,
// then reads the reply once, keeping at most what a list or text may hold: no element's text
// beyond kMaxTextChars, no list beyond kMaxListItems. A reply that is no well-formed XML, or that
// is refused, throws Failure "The reply of <what> is malformed: ...".

#include "receiver/Model.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace brisklet::enigma2 {

// Longer than any box sends: names are cut here, descriptions at kMaxTextChars.
inline constexpr qsizetype kMaxNameChars = 1000;
inline constexpr qsizetype kMaxTextChars = 64 * 1024;

// True when the reply is a device description (<e2deviceinfo>): the box speaks /web/.
// A refused or malformed reply is none.
bool isDeviceInfo(const QByteArray& reply);

// /web/getservices: the TV bouquets.
ItemList<Bouquet> readBouquets(const QByteArray& reply, const QString& what);
// /web/getservices?sRef=: a bouquet's entries; hidden ones (flag 512) left out.
ItemList<Service> readServices(const QByteArray& reply, const QString& what);
// /web/powerstate
PowerState readPowerState(const QByteArray& reply, const QString& what);
// /web/session: the id, empty when the reply holds none.
QString readSessionId(const QByteArray& reply, const QString& what);
// /web/about: the text of the first e2lanmac, trimmed and cut at kMaxNameChars; empty when the
// reply holds none. Whether it is a card's address is the caller's to judge.
QString readLanMac(const QByteArray& reply, const QString& what);

struct CurrentService {
    Service service; // reference empty when nothing plays
    QString pmtPid, videoPid, audioPid, pcrPid; // decimal texts as sent; "N/A", "0" or empty when none
    bool nameCut = false;
};
// /web/getcurrent
CurrentService readCurrentService(const QByteArray& reply, const QString& what);
// What getcurrent alone says of the stream: Playing, with the PIDs the box names ("N/A", "0" or
// nothing name none) and, for an IPTV service, its own address; or Nothing when there is no
// service or no PID (standby looks the same: only /web/powerstate tells them apart).
ProgramMap programMapOf(const CurrentService& current);
// /web/getaudiotracks: every track, in the box's order.
QList<AudioStream> readAudioTracks(const QByteArray& reply, const QString& what);
// /web/epgservicenow and the other event lists.
ItemList<Event> readEvents(const QByteArray& reply, const QString& what);

// An event with the service it is on: the entries of /web/epgnow, epgnext, epgnownext (for a
// bouquet), epgservice (one service's schedule) and epgsearch.
struct ServiceEvent {
    QString serviceReference;
    QString serviceName;     // as lists show it
    std::optional<Event> event; // nothing where the box says the service has no guide data
};
ItemList<ServiceEvent> readServiceEvents(const QByteArray& reply, const QString& what);

// The answer to a command such as /web/timeraddbyeventid: whether the box did it, and its text.
struct SimpleResult {
    bool done = false;
    QString text; // one line, at most kMaxNameChars
};
SimpleResult readSimpleResult(const QByteArray& reply, const QString& what);

// What a reference is, by its flags (field 2), its service type (field 3) and its path.
ServiceKind kindOf(const QString& reference);
// An IPTV reference's own address (its path, unescaped once), or empty when it names none
// that a player may be given (only http and https).
QString iptvUrlOf(const QString& reference);

// A name as lists show it: on one line, without the emphasis characters U+0086 and U+0087.
QString displayName(const QString& name);
// A guide text as the box meant it: U+008A a line break, U+0086 and U+0087 dropped.
QString guideText(const QString& text);
// Texts some boxes escape twice (OpenWebif 1.2.x descriptions, getcurrent names): once read,
// such a text still holds character references. Only then are they decoded a second time, so
// a text with a genuine "&" from a box that escapes once stays as it is.
QString decodeEscapedAgain(const QString& text);

} // namespace brisklet::enigma2
