// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver/Receiver.h"

#include "platform/Failure.h"
#include "platform/HtmlText.h"
#include "platform/RequestChain.h"
#include "platform/TextCodec.h"
#include "receiver/Enigma2Reader.h"
#include "receiver/Epg.h"
#include "receiver/Power.h"
#include "receiver/ProgramMapReader.h"
#include "receiver/ServiceList.h"

#include <QUrl>

namespace brisklet {

namespace {

// Enigma1 pages live under /cgi-bin and Enigma2 pages under /web. The bouquet list path carries
// its fixed reference as it stands.
const QString kBouquetListPath = QStringLiteral("/cgi-bin/getServices?ref=4097:7:0:6:0:0:0:0:0:0:");
// Enigma1 references are appended unencoded (see startChannels and startZap), whereas Enigma2
// references go through encoded().
const QString kServicesPath = QStringLiteral("/cgi-bin/getServices?ref=");
const QString kZapPath = QStringLiteral("/cgi-bin/zapTo?path=");

const QString kE2BouquetListPath = QStringLiteral("/web/getservices");
const QString kE2ServicesPath = QStringLiteral("/web/getservices?sRef=");
const QString kE2ZapPath = QStringLiteral("/web/zap?sRef=");
const QString kE2PowerStatePath = QStringLiteral("/web/powerstate");
const QString kE2WakeupPath = QStringLiteral("/web/powerstate?newstate=4");
const QString kE2StandbyPath = QStringLiteral("/web/powerstate?newstate=5");
const QString kE2CurrentPath = QStringLiteral("/web/getcurrent");
const QString kE2AudioTracksPath = QStringLiteral("/web/getaudiotracks");
const QString kE2NowEventPath = QStringLiteral("/web/epgservicenow?sRef=");
const QString kE2SessionPath = QStringLiteral("/web/session");

// Some statuses change how a request is retried. A 405 to a GET is resent as a POST, and a 412 is
// resent once with a fresh session. A 401 or 403 is a credentials refusal, and sessionFrom treats
// anything from 400 up as giving no session.
constexpr long kMethodNotAllowed = 405;
constexpr long kPreconditionFailed = 412;
constexpr long kFirstErrorStatus = 400;
constexpr long kUnauthorized = 401;
constexpr long kForbidden = 403;
// Enigma2Ask checks this before each send. The attempts numbered 0 to 3 are sent, and a fifth call
// fails with refusedTooOften.
constexpr int kMostAttempts = 4; // POST, a fresh session, and a POST with it

// A reference travels in a query value, encoded once; the receiver decodes it.
QString encoded(const QString& reference)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(reference));
}

} // namespace

Receiver::Receiver(ReceiverClient& client, QTimeZone zone) : client_(client), zone_(std::move(zone)) {}

// A known result, whether a dialect or a cached refusal, is reported through later(), so then
// never runs inside this call. Otherwise device info is asked first. Only a 412 reply leads on to
// /web/session and a retry carrying the session id.
std::unique_ptr<HttpRequest> Receiver::startDialect(Then<std::optional<Dialect>> then)
{
    auto chain = std::make_unique<RequestChain>();
    RequestChain* steps = chain.get();
    const ConnectionSettings connection = client_.currentSettings();
    try {
        if (const std::optional<Dialect> known = knownDialect(connection)) {
            steps->later([then, dialect = *known] { then(dialect, nullptr); });
            return chain;
        }
    } catch (const Failure& refused) {
        steps->later([then, refused] { then(std::nullopt, std::make_exception_ptr(refused)); });
        return chain;
    }
    // Each step from the report of the one before.
    const auto conclude = [this, then, connection](const HttpOutcome& outcome, const QString& session) {
        try {
            then(concludeDetection(connection, outcome.take(), session), nullptr);
        } catch (const Cancelled&) {
            then(std::nullopt, std::current_exception());
        } catch (const Failure&) {
            if (!outcome.failure) // a refusal, concluded
                then(std::nullopt, std::current_exception());
            else // no answer: Enigma1 for now, asked again next time
                then(Dialect::Enigma1, nullptr);
        }
    };
    // Any failure, or any status other than 412, is concluded straight from this first reply.
    steps->follow(client_.Start(HttpMethod::Get, kDeviceInfoPath, Inet::Inet1, [this, steps, conclude](HttpOutcome info) {
        if (info.failure || info.reply.status != kPreconditionFailed)
            return conclude(info, QString());
        steps->follow(client_.Start(HttpMethod::Get, kE2SessionPath, Inet::Inet1, [this, steps, conclude, info](HttpOutcome sessionOutcome) {
            if (sessionOutcome.failure)
                return conclude(sessionOutcome, QString());
            // This is a copy of the 412 reply. sessionFrom may replace it with a 401 or 403
            // session reply, which concludeDetection then turns into a refusal.
            HttpReply reply = info.reply;
            QString session;
            try {
                session = sessionFrom(sessionOutcome.reply, reply);
            } catch (const Failure&) {
                // An unreadable session reply is concluded as a failed outcome, so the box counts
                // as Enigma1 for now.
                return conclude(HttpOutcome{{}, std::current_exception()}, QString());
            }
            // With no session id, the conclusion is drawn from `reply`: either the refusal that
            // sessionFrom copied in, or the original 412 reply.
            if (session.isEmpty())
                return conclude(HttpOutcome{reply, nullptr}, QString());
            // The session travels on to concludeDetection, which stores it in detection_ for
            // withSession to use.
            steps->follow(client_.Start(HttpMethod::Get, kDeviceInfoPath + QStringLiteral("?sessionid=") + encoded(session),
                                        Inet::Inet1, [conclude, session](HttpOutcome again) { conclude(again, session); }));
        }));
    }));
    return chain;
}

// A result counts only for the same connection. A cached refusal is rethrown on every call, so the
// box is not asked again with the same credentials. Any other connection clears the cache.
std::optional<Dialect> Receiver::knownDialect(const ConnectionSettings& connection)
{
    if (detection_ && sameConnection(detection_->connection, connection)) {
        if (detection_->refusedBy)
            throw client_.refusal(*detection_->refusedBy);
        return detection_->dialect;
    }
    detection_.reset();
    return std::nullopt;
}

// For a 401 or 403, the session reply is copied into `reply`. Other error statuses give an empty
// id and leave `reply` as it was. Otherwise the id is read, which may throw Failure.
QString Receiver::sessionFrom(const HttpReply& sessionReply, HttpReply& reply) const
{
    if (sessionReply.status == kUnauthorized || sessionReply.status == kForbidden) {
        reply = sessionReply; // refused before the box would say more
        return QString();
    }
    if (sessionReply.status >= kFirstErrorStatus)
        return QString();
    return enigma2::readSessionId(sessionReply.body, addressForMessage(kE2SessionPath));
}

Dialect Receiver::concludeDetection(const ConnectionSettings& connection, const HttpReply& reply, const QString& session)
{
    // Refused credentials say nothing about the interface either; asking again with the same
    // ones would only be refused again.
    if (reply.status == kUnauthorized || reply.status == kForbidden) {
        // Enigma1 is stored only to fill the field. knownDialect throws the refusal before it
        // would ever return it.
        detection_ = Detection{connection, Dialect::Enigma1, {}, reply.status};
        throw client_.refusal(reply.status);
    }
    // Any body that is not device info counts as Enigma1.
    const Dialect found = enigma2::isDeviceInfo(reply.body) ? Dialect::Enigma2 : Dialect::Enigma1;
    detection_ = Detection{connection, found, session, std::nullopt};
    // detected_ runs inside concludeDetection, so its listener hears the dialect before the
    // caller's then.
    if (detected_)
        detected_(found);
    return found;
}

// next gets the chain itself, so the requests it adds are dropped together with the returned
// request.
std::unique_ptr<HttpRequest> Receiver::afterDialect(std::function<void(Dialect, RequestChain&)> next, Failed failed)
{
    auto chain = std::make_unique<RequestChain>();
    RequestChain* steps = chain.get();
    steps->follow(startDialect([steps, next = std::move(next), failed](std::optional<Dialect> dialect, std::exception_ptr failure) {
        if (failure)
            return failed(failure);
        next(*dialect, *steps);
    }));
    return chain;
}

// Enigma1 pages go through StartFetch, which applies errorStatus. Enigma2 pages go through
// startEnigma2, which ignores it. Any exception thrown by read becomes a call of failed.
void Receiver::ask(RequestChain& steps, Dialect dialect, const QString& path, Inet client, Failed failed,
                   std::function<void(QByteArray)> read, ReceiverClient::ErrorStatus errorStatus)
{
    auto sent = [failed, read = std::move(read)](HttpOutcome outcome) {
        if (outcome.failure)
            return failed(outcome.failure);
        try {
            read(std::move(outcome.reply.body));
        } catch (...) {
            failed(std::current_exception()); // a malformed reply, or memory exhausted reading it
        }
    };
    steps.follow(dialect == Dialect::Enigma1 ? client_.StartFetch(path, client, std::move(sent), errorStatus)
                                             : startEnigma2(path, client, std::move(sent)));
}

void Receiver::askEnigma2Current(RequestChain& steps, Inet client, Failed failed,
                                 std::function<void(std::optional<enigma2::CurrentService>)> read)
{
    // A receiver in standby still names its last service: only the power state tells.
    ask(steps, Dialect::Enigma2, kE2PowerStatePath, client, failed,
        [this, &steps, client, failed, read = std::move(read)](const QByteArray& power) {
            // In standby, read gets nothing and /web/getcurrent is never asked.
            if (enigma2::readPowerState(power, addressForMessage(kE2PowerStatePath)) == PowerState::Standby)
                return read(std::nullopt);
            ask(steps, Dialect::Enigma2, kE2CurrentPath, client, failed, [this, read](const QByteArray& current) {
                read(enigma2::readCurrentService(current, addressForMessage(kE2CurrentPath)));
            });
        });
}

std::unique_ptr<HttpRequest> Receiver::startBouquets(Then<ItemList<Bouquet>> then)
{
    const Failed failed = [then](std::exception_ptr failure) { then({}, failure); };
    return afterDialect(
        [this, then, failed](Dialect dialect, RequestChain& steps) {
            const QString path = dialect == Dialect::Enigma1 ? kBouquetListPath : kE2BouquetListPath;
            ask(steps, dialect, path, Inet::Inet1, failed, [this, dialect, path, then](const QByteArray& reply) {
                ItemList<Bouquet> list = dialect == Dialect::Enigma1 ? ReadEnigma1Bouquets(decodeText(reply))
                                                                     : enigma2::readBouquets(reply, addressForMessage(path));
                // Shortened names are noticed before then runs.
                noteCut(list.namesCut);
                then(std::move(list), nullptr);
            });
        },
        failed);
}

std::unique_ptr<HttpRequest> Receiver::startChannels(const QString& bouquetReference, Then<ItemList<Service>> then)
{
    const Failed failed = [then](std::exception_ptr failure) { then({}, failure); };
    return afterDialect(
        [this, bouquetReference, then, failed](Dialect dialect, RequestChain& steps) {
            // The reference is appended raw for Enigma1 and encoded for Enigma2.
            const QString path = dialect == Dialect::Enigma1 ? kServicesPath + bouquetReference
                                                             : kE2ServicesPath + encoded(bouquetReference);
            ask(steps, dialect, path, Inet::Inet1, failed, [this, dialect, path, then](const QByteArray& reply) {
                ItemList<Service> list = dialect == Dialect::Enigma1 ? ReadEnigma1Channels(decodeText(reply))
                                                                     : enigma2::readServices(reply, addressForMessage(path));
                noteCut(list.namesCut);
                then(std::move(list), nullptr);
            });
        },
        failed);
}

std::unique_ptr<HttpRequest> Receiver::startZap(const QString& channelReference, Done done)
{
    return startCommand(DialectPath{kZapPath + channelReference, kE2ZapPath + encoded(channelReference)}, done);
}

std::unique_ptr<HttpRequest> Receiver::startWakeup(Done done)
{
    return startCommand(DialectPath{kWakeupPath, kE2WakeupPath}, done);
}

std::unique_ptr<HttpRequest> Receiver::startStandby(Done done)
{
    return startCommand(DialectPath{kStandbyPath, kE2StandbyPath}, done);
}

// The reply body is ignored: any reply that ask accepts means done(nullptr). done also serves as
// the failure callback, since both take an exception_ptr.
std::unique_ptr<HttpRequest> Receiver::startCommand(DialectPath path, Done done)
{
    return afterDialect(
        [this, path, done](Dialect dialect, RequestChain& steps) {
            ask(steps, dialect, dialect == Dialect::Enigma1 ? path.enigma1 : path.enigma2, Inet::Inet1, done,
                [done](const QByteArray&) { done(nullptr); });
        },
        done);
}

std::unique_ptr<HttpRequest> Receiver::startGuideText(Then<QString> then)
{
    const Failed failed = [then](std::exception_ptr failure) { then({}, failure); };
    return afterDialect(
        [this, then, failed](Dialect dialect, RequestChain& steps) {
            if (dialect == Dialect::Enigma1) {
                // Through Inet1, as the guide always is. Whatever page comes is read as the guide,
                // unless it refuses the credentials.
                return ask(steps, dialect, kGuidePath, Inet::Inet1, failed, [then](const QByteArray& page) {
                    // This throw is caught in ask, so an oversized page reaches the caller through
                    // failed.
                    if (page.size() > kMaxGuidePageBytes)
                        throw Failure(QStringLiteral("Cannot show the guide: the guide page is larger than 1 MiB"));
                    then(htmlInnerText(decodeText(page)), nullptr);
                }, ReceiverClient::ErrorStatus::OnlyRefusalFails);
            }
            // In standby the guide has no entry, and the channel answer that follows is the
            // standby answer.
            askEnigma2Current(steps, Inet::Inet1, failed,
                              [this, &steps, then, failed](std::optional<enigma2::CurrentService> current) {
                // An empty reference also means there is no guide entry to look up.
                if (!current || current->service.reference.isEmpty())
                    return then(kNoGuideEntry, nullptr);
                const QString path = kE2NowEventPath + encoded(current->service.reference);
                ask(steps, Dialect::Enigma2, path, Inet::Inet1, failed, [this, path, current, then](const QByteArray& reply) {
                    const ItemList<Event> events = enigma2::readEvents(reply, addressForMessage(path));
                    if (events.items.isEmpty())
                        return then(kNoGuideEntry, nullptr);
                    // Only the first event listed is shown.
                    const Event& now = events.items.first();
                    if ((now.textCut || current->nameCut) && notice_)
                        notice_(QStringLiteral("The guide entry is longer than any receiver sends; it is shown cut"));
                    const QString text = eventGuideText(current->service.name, now, zone_);
                    // An event that yields no text is shown as kNoGuideEntry rather than as an
                    // empty guide.
                    then(text.isEmpty() ? kNoGuideEntry : text, nullptr);
                });
            });
        },
        failed);
}

std::unique_ptr<HttpRequest> Receiver::startChannelAnswer(Then<QString> then)
{
    const Failed failed = [then](std::exception_ptr failure) { then({}, failure); };
    return afterDialect(
        [this, then, failed](Dialect dialect, RequestChain& steps) {
            // The channel answer goes through Inet2 for both dialects, unlike the guide.
            if (dialect == Dialect::Enigma1) {
                return ask(steps, dialect, kCurrentChannelPath, Inet::Inet2, failed,
                           [then](const QByteArray& reply) { then(decodeText(reply), nullptr); });
            }
            askEnigma2Current(steps, Inet::Inet2, failed, [then](std::optional<enigma2::CurrentService> current) {
                then(current ? current->service.name : kStandbyChannelAnswer, nullptr);
            });
        },
        failed);
}

std::unique_ptr<HttpRequest> Receiver::startCurrentProgram(Then<ProgramMap> then)
{
    const Failed failed = [then](std::exception_ptr failure) { then({}, failure); };
    return afterDialect(
        [this, then, failed](Dialect dialect, RequestChain& steps) {
            if (dialect == Dialect::Enigma1) {
                return ask(steps, dialect, kProgramMapPath, Inet::Inet1, failed,
                           [then](const QByteArray& reply) { then(ParseProgramMap(decodeText(reply)), nullptr); });
            }
            ask(steps, dialect, kE2CurrentPath, Inet::Inet1, failed, [this, &steps, then, failed](const QByteArray& reply) {
                ProgramMap map = enigma2::programMapOf(enigma2::readCurrentService(reply, addressForMessage(kE2CurrentPath)));
                // The return ends this path, so the audio tracks are asked only for a service that
                // is playing. A box that is not in standby keeps the State that programMapOf gave.
                if (map.State != Playback::Playing) {
                    // Only now is it worth asking why: standby, or a service without a stream.
                    return ask(steps, Dialect::Enigma2, kE2PowerStatePath, Inet::Inet1, failed,
                               [this, map, then](const QByteArray& power) mutable {
                                   if (enigma2::readPowerState(power, addressForMessage(kE2PowerStatePath)) == PowerState::Standby)
                                       map.State = Playback::Standby;
                                   then(std::move(map), nullptr);
                               });
                }
                ask(steps, Dialect::Enigma2, kE2AudioTracksPath, Inet::Inet1, failed,
                    [this, map, then](const QByteArray& tracks) mutable {
                        map.AudioStreams = enigma2::readAudioTracks(tracks, addressForMessage(kE2AudioTracksPath));
                        // Two or more listed tracks count as a second audio stream.
                        map.HasSecondAudio = map.AudioStreams.size() > 1;
                        then(std::move(map), nullptr);
                    });
            });
        },
        failed);
}

// The checks run in order. A 405 to a GET means POST. A 412 means a fresh session, but only once
// per request and never for the session page itself, which would otherwise ask for sessions
// without end. Any other status goes to checkStatus, which may throw Failure.
Receiver::NextAttempt Receiver::nextAttempt(const HttpReply& reply, HttpMethod method, bool freshSession,
                                            const QString& path) const
{
    // Boxes that guard against requests from web pages want every request as a POST,
    // whether or not it has parameters (the session id counts as one).
    if (reply.status == kMethodNotAllowed && method == HttpMethod::Get)
        return NextAttempt::Post;
    if (reply.status == kPreconditionFailed && !freshSession && path != kE2SessionPath)
        return NextAttempt::FreshSession;
    client_.checkStatus(reply.status, path);
    return NextAttempt::None;
}

Failure Receiver::refusedTooOften(const QString& path) const
{
    return Failure(QStringLiteral("Request to %1 failed: the receiver refused it %2 times")
                       .arg(addressForMessage(path))
                       .arg(kMostAttempts));
}

// A /web/ request's attempts on the event loop, each sent from the report of the one before.
class Receiver::Enigma2Ask final : public HttpRequest {
public:
    Enigma2Ask(Receiver& receiver, QString path, Inet client, std::function<void(HttpOutcome)> done)
        : receiver_(receiver), path_(std::move(path)), client_(client), done_(std::move(done))
    {
    }

    void send()
    {
        // The session request started on a 412 is a separate Enigma2Ask with its own count.
        if (attempt_++ == kMostAttempts)
            return finish({{}, std::make_exception_ptr(receiver_.refusedTooOften(path_))});
        // withSession is applied at every send, so a session id learnt between attempts is added
        // to the retry.
        current_ = receiver_.client_.Start(method_, receiver_.withSession(path_), client_,
                                           [this](HttpOutcome outcome) { sent(std::move(outcome)); });
    }

private:
    void sent(HttpOutcome outcome)
    {
        if (outcome.failure)
            return finish(std::move(outcome));
        NextAttempt next = NextAttempt::None;
        try {
            next = receiver_.nextAttempt(outcome.reply, method_, freshSession_, path_);
        } catch (const Failure&) {
            return finish({{}, std::current_exception()});
        }
        switch (next) {
        // method_ stays POST for every later attempt of this request, including the retry after a
        // fresh session.
        case NextAttempt::Post:
            method_ = HttpMethod::Post;
            return send();
        case NextAttempt::FreshSession:
            freshSession_ = true;
            // The session request is itself an Enigma2Ask, so it too may switch to POST. Held in
            // current_, it replaces the request that just answered.
            current_ = std::make_unique<Enigma2Ask>(receiver_, kE2SessionPath, Inet::Inet1,
                                                    [this](HttpOutcome session) { sessionArrived(std::move(session)); });
            return static_cast<Enigma2Ask&>(*current_).send();
        case NextAttempt::None:
            return finish({{outcome.reply.status, std::move(outcome.reply.body)}, nullptr});
        }
    }

    void sessionArrived(HttpOutcome session)
    {
        try {
            // Without a detection, the id has nowhere to be stored and the retry goes without it.
            const QString id = enigma2::readSessionId(session.take().body, receiver_.addressForMessage(kE2SessionPath));
            if (receiver_.detection_)
                receiver_.detection_->sessionId = id;
        } catch (const Failure&) {
            return finish({{}, std::current_exception()});
        }
        // freshSession_ is now true, so a second 412 goes to checkStatus instead of asking for yet
        // another session.
        send();
    }

    // Last: the one told may drop this request.
    void finish(HttpOutcome outcome)
    {
        // done_ is moved to a local first, which keeps the function alive while it runs even if
        // the callee destroys this object.
        const std::function<void(HttpOutcome)> done = std::move(done_);
        done(std::move(outcome));
    }

    Receiver& receiver_;
    QString path_;
    Inet client_;
    std::function<void(HttpOutcome)> done_;
    HttpMethod method_ = HttpMethod::Get;
    bool freshSession_ = false;
    int attempt_ = 0;
    // This is the request in flight: either the HTTP request or the session Enigma2Ask. Dropping
    // this object drops it too.
    std::unique_ptr<HttpRequest> current_;
};

std::unique_ptr<HttpRequest> Receiver::startEnigma2(const QString& path, Inet client, std::function<void(HttpOutcome)> done)
{
    auto ask = std::make_unique<Enigma2Ask>(*this, path, client, std::move(done));
    ask->send();
    return ask;
}

// The session page itself never carries the id. The joiner follows the path: "/web/zap?sRef=X"
// gets "&sessionid=", and "/web/about" gets "?sessionid=".
QString Receiver::withSession(const QString& path) const
{
    if (!detection_ || detection_->sessionId.isEmpty() || path == kE2SessionPath)
        return path;
    const QChar joiner = path.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    return path + joiner + QStringLiteral("sessionid=") + encoded(detection_->sessionId);
}

// User and password are compared only when authentication is ticked. Changing them while it is off
// keeps the cached detection.
bool Receiver::sameConnection(const ConnectionSettings& a, const ConnectionSettings& b) const
{
    if (a.address != b.address || a.port != b.port || a.authTicked != b.authTicked)
        return false;
    return !a.authTicked || (a.user == b.user && a.password == b.password);
}

QString Receiver::addressForMessage(const QString& path) const
{
    // The settings are read on each call, so messages name the box currently set.
    const ConnectionSettings connection = client_.currentSettings();
    return QStringLiteral("http://") + connection.address + QLatin1Char(':') + connection.port + path;
}

void Receiver::noteCut(qsizetype namesCut)
{
    // A count of zero, or no notice_ callback, says nothing.
    if (namesCut > 0 && notice_)
        notice_(QStringLiteral("Names longer than %1 characters were cut: %2").arg(kMaxEnigma1NameChars).arg(namesCut));
}

} // namespace brisklet
