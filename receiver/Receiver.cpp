// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver/Receiver.h"

#include "platform/Failure.h"
#include "platform/HtmlText.h"
#include "platform/TextCodec.h"
#include "receiver/Enigma2Replies.h"
#include "receiver/Epg.h"
#include "receiver/Power.h"
#include "stream/ProgramMapReply.h"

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
constexpr int kMostAttempts = 4; // session, POST, and a fresh session once more

// A reference travels in a query value, encoded once; the receiver decodes it.
QString encoded(const QString& reference)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(reference));
}

} // namespace

Receiver::Receiver(ReceiverClient& client, QTimeZone zone) : client_(client), zone_(std::move(zone)) {}

template <typename T>
T Receiver::readable(const std::optional<T>& parsed, const QString& path) const
{
    if (!parsed)
        throw Failure(QStringLiteral("The receiver's reply to %1 is not readable XML").arg(addressForMessage(path)));
    return *parsed;
}

Dialect Receiver::dialect()
{
    const ConnectionSettings connection = client_.currentSettings();
    if (detection_ && sameConnection(detection_->connection, connection))
        return detection_->dialect;
    detection_.reset();
    HttpReply reply;
    QString session;
    try {
        reply = client_.Send(HttpMethod::Get, kDeviceInfoPath);
        // A receiver that wants a session id for every page says so with 412, even here.
        if (reply.status == kPreconditionFailed) {
            session = enigma2::sessionId(decodeText(client_.Send(HttpMethod::Get, kE2SessionPath).body)).value_or(QString());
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
    const Dialect found = enigma2::isDeviceInfo(decodeText(reply.body)) ? Dialect::Enigma2 : Dialect::Enigma1;
    detection_ = Detection{connection, found, session};
    return found;
}

QString Receiver::BouquetList()
{
    if (dialect() == Dialect::Enigma1)
        return client_.FetchText(kBouquetListPath);
    return readable(enigma2::bouquetLines(askEnigma2(kE2BouquetListPath)), kE2BouquetListPath);
}

QString Receiver::ChannelList(const QString& bouquetReference)
{
    if (dialect() == Dialect::Enigma1)
        return client_.FetchText(kServicesPath + bouquetReference);
    const QString path = kE2ServicesPath + encoded(bouquetReference);
    return readable(enigma2::channelLines(askEnigma2(path)), path);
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
        const QByteArray page = client_.FetchBytes(kGuidePath);
        if (page.size() > kMaxGuidePageBytes)
            throw Failure(QStringLiteral("Cannot show the guide: the guide page is larger than 1 MiB"));
        return htmlInnerText(decodeText(page));
    }

    // A receiver in standby still names its last service; the guide then has no entry, and the
    // channel answer that follows is the standby answer.
    if (readable(enigma2::inStandby(askEnigma2(kE2PowerStatePath)), kE2PowerStatePath))
        return kNoGuideEntry;
    const enigma2::CurrentService service =
        readable(enigma2::currentService(askEnigma2(kE2CurrentPath)), kE2CurrentPath);
    if (service.reference.isEmpty())
        return kNoGuideEntry;
    const QString path = kE2NowEventPath + encoded(service.reference);
    const QString text = readable(enigma2::nowEventText(service.name, askEnigma2(path), zone_), path);
    return text.isEmpty() ? kNoGuideEntry : text;
}

QString Receiver::ChannelAnswer()
{
    if (dialect() == Dialect::Enigma1)
        return client_.FetchText(kCurrentChannelPath, Inet::Inet2);
    if (readable(enigma2::inStandby(askEnigma2(kE2PowerStatePath, Inet::Inet2)), kE2PowerStatePath))
        return kStandbyChannelAnswer;
    return readable(enigma2::currentService(askEnigma2(kE2CurrentPath, Inet::Inet2)), kE2CurrentPath)
        .name;
}

CurrentProgram Receiver::currentProgram()
{
    if (dialect() == Dialect::Enigma1)
        return {decodeText(client_.FetchBytes(kProgramMapPath)), {}};
    const enigma2::CurrentService service =
        readable(enigma2::currentService(askEnigma2(kE2CurrentPath)), kE2CurrentPath);
    const QList<enigma2::AudioTrack> tracks =
        readable(enigma2::audioTracks(askEnigma2(kE2AudioTracksPath)), kE2AudioTracksPath);
    const QString reply = enigma2::programMapReply(service, tracks);
    // Nothing to play (standby, no PIDs yet) reads as nothing at all, exactly as on Enigma1.
    const bool playable = reply != QLatin1String(pmtreply::kStandbyProgramMapReply);
    return {reply, playable ? service.reference : QString()};
}

QString Receiver::askEnigma2(const QString& path, Inet client)
{
    HttpMethod method = HttpMethod::Get;
    bool freshSession = false;
    for (int attempt = 0; attempt < kMostAttempts; ++attempt) {
        const HttpReply reply = client_.Send(method, withSession(path), client);
        if (reply.status == kMethodNotAllowed && method == HttpMethod::Get && path.contains(QLatin1Char('?'))) {
            method = HttpMethod::Post;
            continue;
        }
        if (reply.status == kPreconditionFailed && !freshSession && path != kE2SessionPath) {
            startSession();
            freshSession = true;
            continue;
        }
        if (reply.status >= kFirstErrorStatus)
            throw Failure(QStringLiteral("Request to %1 failed: the receiver answered HTTP %2")
                              .arg(addressForMessage(path))
                              .arg(reply.status));
        return decodeText(reply.body);
    }
    throw Failure(QStringLiteral("Request to %1 failed: the receiver refused it %2 times")
                      .arg(addressForMessage(path))
                      .arg(kMostAttempts));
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
    const QString id = readable(enigma2::sessionId(askEnigma2(kE2SessionPath)), kE2SessionPath);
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

} // namespace brisklet
