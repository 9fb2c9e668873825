// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "receiver/ReceiverClient.h"

#include <QString>
#include <QTimeZone>
#include <optional>

namespace brisklet {

// The two web interfaces receivers speak: Enigma1's /cgi-bin/ pages with the stream on port
// 31339, and Enigma2's /web/ XML interface with the stream on port 8001.
enum class Dialect { Enigma1, Enigma2 };

inline const QString kDeviceInfoPath = QStringLiteral("/web/deviceinfo");
inline const QString kProgramMapPath = QStringLiteral("/cgi-bin/getPMT");

// What the stream monitor learns of the receiver's current service: a getPMT reply (made from
// the service's PIDs and audio tracks on Enigma2), and on Enigma2 the service's reference,
// which names its stream.
struct CurrentProgram {
    QString programMapReply;
    QString serviceReference; // empty on Enigma1
};

// Everything the window and the stream monitor ask of the receiver, in the receiver's own
// dialect. The first request to an address asks /web/deviceinfo: a device description means
// Enigma2, anything else Enigma1. The answer is kept until the address, port or credentials
// change. Enigma1 receivers get exactly the program's own requests; Enigma2 replies come back
// as the same texts (service lines, program map, guide text, channel answer).
// Every operation throws Failure when a request fails.
class Receiver {
public:
    explicit Receiver(ReceiverClient& client, QTimeZone zone = QTimeZone::systemTimeZone());

    Dialect dialect();
    // The connection settings as the window holds them now.
    ConnectionSettings currentSettings() const { return client_.currentSettings(); }

    // The user bouquets as "reference;name" lines.
    QString BouquetList();
    // A bouquet's channels as "reference;name;..." lines, markers as "1:6...:;text" lines.
    QString ChannelList(const QString& bouquetReference);
    // Switches to the channel; the receiver's answer says nothing the program uses.
    void Zap(const QString& channelReference);
    void Wakeup();
    void Standby();
    // The current channel's guide entry as plain text, or "No EPG available".
    QString GuideText();
    // The current channel's name, through Inet2; "-1" when the receiver is in standby.
    QString ChannelAnswer();
    CurrentProgram currentProgram();

private:
    struct Detection {
        ConnectionSettings connection;
        Dialect dialect;
        QString sessionId; // Enigma2 receivers that want one per request
    };

    // A /web/ request by the rules of receivers that protect their interface: a GET with
    // parameters refused with 405 is sent again as a POST; a 412 fetches a session id and
    // sends it along. A status of 400 or more after that is a failure.
    QString askEnigma2(const QString& path, Inet client = Inet::Inet1);
    QString withSession(const QString& path) const;
    void startSession();
    bool sameConnection(const ConnectionSettings& a, const ConnectionSettings& b) const;
    QString addressForMessage(const QString& path) const;
    // The parsed reply to `path`; nothing (no readable XML) is a failure.
    template <typename T>
    T readable(const std::optional<T>& parsed, const QString& path) const;

    ReceiverClient& client_;
    QTimeZone zone_;
    std::optional<Detection> detection_;
};

} // namespace brisklet
