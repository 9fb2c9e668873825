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

const QString kBouquetListPath = QStringLiteral("/cgi-bin/getServices?ref=4097:7:0:6:0:0:0:0:0:0:");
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

constexpr long kMethodNotAllowed = 405;
constexpr long kPreconditionFailed = 412;
constexpr long kFirstErrorStatus = 400;
constexpr long kUnauthorized = 401;
constexpr long kForbidden = 403;
constexpr int kMostAttempts = 4; // POST, a fresh session, and a POST with it

// A reference travels in a query value, encoded once; the receiver decodes it.
QString encoded(const QString& reference)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(reference));
}

} // namespace

Receiver::Receiver(ReceiverClient& client, QTimeZone zone) : client_(client), zone_(std::move(zone)) {}

Dialect Receiver::dialect()
{
    const ConnectionSettings connection = client_.currentSettings();
    if (const std::optional<Dialect> known = knownDialect(connection))
        return *known;
    HttpReply reply;
    QString session;
    try {
        reply = client_.Send(HttpMethod::Get, kDeviceInfoPath);
        // A receiver that wants a session id for every page says so with 412, even here.
        if (reply.status == kPreconditionFailed) {
            const HttpReply sessionReply = client_.Send(HttpMethod::Get, kE2SessionPath);
            session = sessionFrom(sessionReply, reply);
            if (!session.isEmpty())
                reply = client_.Send(HttpMethod::Get, kDeviceInfoPath + QStringLiteral("?sessionid=") + encoded(session));
        }
    } catch (const Cancelled&) {
        throw; // the user gave up on this action, not only on the question
    } catch (const Failure&) {
        // No answer says nothing about the interface: this request goes on as Enigma1 and the
        // next one asks again, so a receiver switched on later is still recognised.
        return Dialect::Enigma1;
    }
    return concludeDetection(connection, reply, session);
}

std::unique_ptr<HttpRequest> Receiver::startDialect(DialectDone then)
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
    // The same steps as dialect(), each from the report of the one before.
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
    steps->follow(client_.Start(HttpMethod::Get, kDeviceInfoPath, Inet::Inet1, [this, steps, conclude](HttpOutcome info) {
        if (info.failure || info.reply.status != kPreconditionFailed)
            return conclude(info, QString());
        steps->follow(client_.Start(HttpMethod::Get, kE2SessionPath, Inet::Inet1, [this, steps, conclude, info](HttpOutcome sessionOutcome) {
            if (sessionOutcome.failure)
                return conclude(sessionOutcome, QString());
            HttpReply reply = info.reply;
            QString session;
            try {
                session = sessionFrom(sessionOutcome.reply, reply);
            } catch (const Failure&) {
                return conclude(HttpOutcome{{}, std::current_exception()}, QString());
            }
            if (session.isEmpty())
                return conclude(HttpOutcome{reply, nullptr}, QString());
            steps->follow(client_.Start(HttpMethod::Get, kDeviceInfoPath + QStringLiteral("?sessionid=") + encoded(session),
                                        Inet::Inet1, [conclude, session](HttpOutcome again) { conclude(again, session); }));
        }));
    }));
    return chain;
}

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
        detection_ = Detection{connection, Dialect::Enigma1, {}, reply.status};
        throw client_.refusal(reply.status);
    }
    const Dialect found = enigma2::isDeviceInfo(reply.body) ? Dialect::Enigma2 : Dialect::Enigma1;
    detection_ = Detection{connection, found, session, std::nullopt};
    if (detected_)
        detected_(found);
    return found;
}

ItemList<Bouquet> Receiver::Bouquets()
{
    ItemList<Bouquet> list = dialect() == Dialect::Enigma1
        ? ReadEnigma1Bouquets(client_.FetchText(kBouquetListPath))
        : enigma2::readBouquets(askEnigma2(kE2BouquetListPath), addressForMessage(kE2BouquetListPath));
    noteCut(list.namesCut);
    return list;
}

ItemList<Service> Receiver::Channels(const QString& bouquetReference)
{
    ItemList<Service> list;
    if (dialect() == Dialect::Enigma1) {
        list = ReadEnigma1Channels(client_.FetchText(kServicesPath + bouquetReference));
    } else {
        const QString path = kE2ServicesPath + encoded(bouquetReference);
        list = enigma2::readServices(askEnigma2(path), addressForMessage(path));
    }
    noteCut(list.namesCut);
    return list;
}

void Receiver::Zap(const QString& channelReference)
{
    if (dialect() == Dialect::Enigma1)
        client_.FetchText(kZapPath + channelReference);
    else
        askEnigma2(kE2ZapPath + encoded(channelReference));
}

void Receiver::Wakeup()
{
    if (dialect() == Dialect::Enigma1)
        client_.FetchText(kWakeupPath);
    else
        askEnigma2(kE2WakeupPath);
}

void Receiver::Standby()
{
    if (dialect() == Dialect::Enigma1)
        client_.FetchText(kStandbyPath);
    else
        askEnigma2(kE2StandbyPath);
}

QString Receiver::GuideText()
{
    if (dialect() == Dialect::Enigma1) {
        // Fetched as bytes (through Inet1, as the guide always is) so the size is the page's own.
        // Whatever page comes is read as the guide, unless it refuses the credentials.
        const QByteArray page = client_.FetchBytes(kGuidePath, ReceiverClient::ErrorStatus::OnlyRefusalFails);
        if (page.size() > kMaxGuidePageBytes)
            throw Failure(QStringLiteral("Cannot show the guide: the guide page is larger than 1 MiB"));
        return htmlInnerText(decodeText(page));
    }

    // A receiver in standby still names its last service; the guide then has no entry, and the
    // channel answer that follows is the standby answer.
    if (enigma2::readPowerState(askEnigma2(kE2PowerStatePath), addressForMessage(kE2PowerStatePath)) == PowerState::Standby)
        return kNoGuideEntry;
    const enigma2::CurrentService current =
        enigma2::readCurrentService(askEnigma2(kE2CurrentPath), addressForMessage(kE2CurrentPath));
    if (current.service.reference.isEmpty())
        return kNoGuideEntry;
    const QString path = kE2NowEventPath + encoded(current.service.reference);
    const ItemList<Event> events = enigma2::readEvents(askEnigma2(path), addressForMessage(path));
    if (events.items.isEmpty())
        return kNoGuideEntry;
    const Event& now = events.items.first();
    if ((now.textCut || current.nameCut) && notice_)
        notice_(QStringLiteral("The guide entry is longer than any receiver sends; it is shown cut"));
    const QString text = eventGuideText(current.service.name, now, zone_);
    return text.isEmpty() ? kNoGuideEntry : text;
}

QString Receiver::ChannelAnswer()
{
    if (dialect() == Dialect::Enigma1)
        return client_.FetchText(kCurrentChannelPath, Inet::Inet2);
    if (enigma2::readPowerState(askEnigma2(kE2PowerStatePath, Inet::Inet2), addressForMessage(kE2PowerStatePath))
        == PowerState::Standby)
        return kStandbyChannelAnswer;
    return enigma2::readCurrentService(askEnigma2(kE2CurrentPath, Inet::Inet2), addressForMessage(kE2CurrentPath))
        .service.name;
}

ProgramMap Receiver::currentProgram()
{
    if (dialect() == Dialect::Enigma1)
        return ParseProgramMap(decodeText(client_.FetchBytes(kProgramMapPath)));

    ProgramMap map = enigma2::programMapOf(
        enigma2::readCurrentService(askEnigma2(kE2CurrentPath), addressForMessage(kE2CurrentPath)));
    if (map.State != Playback::Playing) {
        // Only now is it worth asking why: standby, or a service without a stream.
        if (enigma2::readPowerState(askEnigma2(kE2PowerStatePath), addressForMessage(kE2PowerStatePath)) == PowerState::Standby)
            map.State = Playback::Standby;
        return map;
    }
    map.AudioStreams = enigma2::readAudioTracks(askEnigma2(kE2AudioTracksPath), addressForMessage(kE2AudioTracksPath));
    map.HasSecondAudio = map.AudioStreams.size() > 1;
    return map;
}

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

QByteArray Receiver::askEnigma2(const QString& path, Inet client)
{
    HttpMethod method = HttpMethod::Get;
    bool freshSession = false;
    for (int attempt = 0; attempt < kMostAttempts; ++attempt) {
        HttpReply reply = client_.Send(method, withSession(path), client);
        switch (nextAttempt(reply, method, freshSession, path)) {
        case NextAttempt::Post:
            method = HttpMethod::Post;
            continue;
        case NextAttempt::FreshSession:
            startSession();
            freshSession = true;
            continue;
        case NextAttempt::None:
            return std::move(reply.body);
        }
    }
    throw refusedTooOften(path);
}

// askEnigma2's attempts on the event loop, each sent from the report of the one before.
class Receiver::Enigma2Ask final : public HttpRequest {
public:
    Enigma2Ask(Receiver& receiver, QString path, Inet client, std::function<void(HttpOutcome)> done)
        : receiver_(receiver), path_(std::move(path)), client_(client), done_(std::move(done))
    {
    }

    void send()
    {
        if (attempt_++ == kMostAttempts)
            return finish({{}, std::make_exception_ptr(receiver_.refusedTooOften(path_))});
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
        case NextAttempt::Post:
            method_ = HttpMethod::Post;
            return send();
        case NextAttempt::FreshSession:
            freshSession_ = true;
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
            const QString id = enigma2::readSessionId(session.take().body, receiver_.addressForMessage(kE2SessionPath));
            if (receiver_.detection_)
                receiver_.detection_->sessionId = id;
        } catch (const Failure&) {
            return finish({{}, std::current_exception()});
        }
        send();
    }

    // Last: the one told may drop this request.
    void finish(HttpOutcome outcome)
    {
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
    std::unique_ptr<HttpRequest> current_;
};

std::unique_ptr<HttpRequest> Receiver::startEnigma2(const QString& path, Inet client, std::function<void(HttpOutcome)> done)
{
    auto ask = std::make_unique<Enigma2Ask>(*this, path, client, std::move(done));
    ask->send();
    return ask;
}

std::unique_ptr<HttpRequest> Receiver::startZap(const QString& channelReference, Done done)
{
    auto chain = std::make_unique<RequestChain>();
    RequestChain* steps = chain.get();
    steps->follow(startDialect([this, steps, channelReference, done](std::optional<Dialect> dialect, std::exception_ptr failure) {
        if (failure)
            return done(failure);
        const auto sent = [done](HttpOutcome outcome) { done(outcome.failure); };
        if (*dialect == Dialect::Enigma1)
            steps->follow(client_.StartFetch(kZapPath + channelReference, Inet::Inet1, sent));
        else
            steps->follow(startEnigma2(kE2ZapPath + encoded(channelReference), Inet::Inet1, sent));
    }));
    return chain;
}

QString Receiver::withSession(const QString& path) const
{
    if (!detection_ || detection_->sessionId.isEmpty() || path == kE2SessionPath)
        return path;
    const QChar joiner = path.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    return path + joiner + QStringLiteral("sessionid=") + encoded(detection_->sessionId);
}

void Receiver::startSession()
{
    const QString id = enigma2::readSessionId(askEnigma2(kE2SessionPath), addressForMessage(kE2SessionPath));
    if (detection_)
        detection_->sessionId = id;
}

bool Receiver::sameConnection(const ConnectionSettings& a, const ConnectionSettings& b) const
{
    if (a.address != b.address || a.port != b.port || a.authTicked != b.authTicked)
        return false;
    return !a.authTicked || (a.user == b.user && a.password == b.password);
}

QString Receiver::addressForMessage(const QString& path) const
{
    const ConnectionSettings connection = client_.currentSettings();
    return QStringLiteral("http://") + connection.address + QLatin1Char(':') + connection.port + path;
}

void Receiver::noteCut(qsizetype namesCut)
{
    if (namesCut > 0 && notice_)
        notice_(QStringLiteral("Names longer than %1 characters were cut: %2").arg(kMaxEnigma1NameChars).arg(namesCut));
}

} // namespace brisklet
