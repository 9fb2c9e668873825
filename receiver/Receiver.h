// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "receiver/Model.h"
#include "receiver/ReceiverClient.h"
#include "receiver/Enigma2Reader.h"

#include <QByteArray>
#include <QString>
#include <QTimeZone>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace brisklet {

class RequestChain;

// The two web interfaces receivers speak: Enigma1's /cgi-bin/ pages with the stream on port
// 31339, and Enigma2's /web/ XML interface with the stream on port 8001.
enum class Dialect { Enigma1, Enigma2 };

inline const QString kDeviceInfoPath = QStringLiteral("/web/deviceinfo");
inline const QString kProgramMapPath = QStringLiteral("/cgi-bin/getPMT");

// Everything the window and the stream monitor ask of the receiver, in the receiver's own
// dialect, answered in the model's types. The first request to an address asks /web/deviceinfo:
// a device description means Enigma2, anything else Enigma1, except a refusal of the
// credentials, which decides nothing: it is the failure of the action, and the dialect is asked
// again once the credentials change. The answer is kept until the address, port or credentials
// change. Enigma1 receivers get exactly the program's own requests, read by the Enigma1 reader;
// Enigma2 replies are read by the Enigma2 reader. Every operation throws Failure when a request
// fails or is refused, or its reply is malformed.
class Receiver {
public:
    explicit Receiver(ReceiverClient& client, QTimeZone zone = QTimeZone::systemTimeZone());

    // What an operation on the event loop ends with: its answer, or (with a default answer) the
    // failure it is. Either is given from the event loop, never from within the start call.
    template <typename Answer>
    using Then = std::function<void(Answer, std::exception_ptr)>;
    using Done = std::function<void(std::exception_ptr)>;

    // The dialect of the receiver at the current settings: `then` gets it, or the refusal of
    // the credentials, or Cancelled. No answer at all counts as Enigma1 for this once.
    std::unique_ptr<HttpRequest> startDialect(Then<std::optional<Dialect>> then);
    // The connection settings as the window holds them now.
    ConnectionSettings currentSettings() const { return client_.currentSettings(); }
    // One /web/ request by the rules of receivers that protect their interface (405 -> POST,
    // 412 -> session): `done` gets the reply's body, or the failure. Ask the dialect first:
    // this is for Enigma2 receivers only.
    std::unique_ptr<HttpRequest> startEnigma2(const QString& path, Inet client, std::function<void(HttpOutcome)> done);

    // Where a reply's texts were cut ("...longer than 1,000 characters...") is said here: the
    // window shows it on the status bar.
    using Notice = std::function<void(const QString&)>;
    void setNotice(Notice notice) { notice_ = std::move(notice); }
    // Told of each dialect found for a connection, once per connection: what else the program
    // learns about a box it asks then.
    void setDetected(std::function<void(Dialect)> detected) { detected_ = std::move(detected); }

    // Every operation below asks the dialect, then the receiver, on the event loop. Dropping
    // the request it returns drops the operation: nothing more is asked and nothing told.

    // The user bouquets.
    std::unique_ptr<HttpRequest> startBouquets(Then<ItemList<Bouquet>> then);
    // A bouquet's entries, markers included.
    std::unique_ptr<HttpRequest> startChannels(const QString& bouquetReference, Then<ItemList<Service>> then);
    // Switches to the service; the receiver's answer says nothing the program uses.
    std::unique_ptr<HttpRequest> startZap(const QString& channelReference, Done done);
    std::unique_ptr<HttpRequest> startWakeup(Done done);
    std::unique_ptr<HttpRequest> startStandby(Done done);
    // The current channel's guide entry as plain text, or "No EPG available".
    std::unique_ptr<HttpRequest> startGuideText(Then<QString> then);
    // The current channel's name, through Inet2; "-1" when the receiver is in standby.
    std::unique_ptr<HttpRequest> startChannelAnswer(Then<QString> then);
    // The current service's stream identifiers; on Enigma2 also whether anything plays.
    std::unique_ptr<HttpRequest> startCurrentProgram(Then<ProgramMap> then);

private:
    struct Detection {
        ConnectionSettings connection;
        Dialect dialect = Dialect::Enigma1;
        QString sessionId;             // Enigma2 receivers that want one per request
        std::optional<long> refusedBy; // the credentials were refused: nothing is decided
    };

    // A /web/ request by the rules of receivers that protect their interface: a GET refused
    // with 405 is sent again once as a POST with its parameters as the form body; a 412 fetches
    // a session id and sends it along. A refusal (401, 403) or any other status of 400 or more
    // after that is a failure.
    // The dialect found for these settings before; throws the refusal kept for them.
    std::optional<Dialect> knownDialect(const ConnectionSettings& connection);
    // The session id a /web/session reply gives; a refusal there replaces `reply`.
    QString sessionFrom(const HttpReply& sessionReply, HttpReply& reply) const;
    // Keeps what detection found; throws the refusal of the credentials.
    Dialect concludeDetection(const ConnectionSettings& connection, const HttpReply& reply, const QString& session);
    class Enigma2Ask;
    using Failed = std::function<void(std::exception_ptr)>;
    // Asks the dialect, then goes on with `next` on the same chain; a failure goes to `failed`.
    std::unique_ptr<HttpRequest> afterDialect(std::function<void(Dialect, RequestChain&)> next, Failed failed);
    // One page in the dialect's own way (Enigma1: a GET whose error status fails; Enigma2: by
    // startEnigma2), then `read` with its body on the chain. Whatever `read` throws is the
    // operation's failure.
    void ask(RequestChain& steps, Dialect dialect, const QString& path, Inet client, Failed failed,
             std::function<void(QByteArray)> read,
             ReceiverClient::ErrorStatus errorStatus = ReceiverClient::ErrorStatus::Fails);
    // An order whose reply page says nothing the program uses.
    struct DialectPath {
        QString enigma1;
        QString enigma2;
    };
    std::unique_ptr<HttpRequest> startCommand(DialectPath path, Done done);
    // Enigma2's question before the guide or the channel: standby, or the current service.
    void askEnigma2Current(RequestChain& steps, Inet client, Failed failed,
                           std::function<void(std::optional<enigma2::CurrentService>)> read);
    // What the reply to one attempt of askEnigma2 calls for; throws the failure it is.
    enum class NextAttempt { None, Post, FreshSession };
    NextAttempt nextAttempt(const HttpReply& reply, HttpMethod method, bool freshSession, const QString& path) const;
    Failure refusedTooOften(const QString& path) const;
    QString withSession(const QString& path) const;
    bool sameConnection(const ConnectionSettings& a, const ConnectionSettings& b) const;
    QString addressForMessage(const QString& path) const;
    void noteCut(qsizetype namesCut);

    ReceiverClient& client_;
    QTimeZone zone_;
    std::optional<Detection> detection_;
    Notice notice_;
    std::function<void(Dialect)> detected_;
};

} // namespace brisklet
