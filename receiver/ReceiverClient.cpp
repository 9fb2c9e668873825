// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver/ReceiverClient.h"

#include "platform/HttpClient.h"
#include "platform/LogCategories.h"
#include "platform/TextCodec.h"

#include <QElapsedTimer>
#include <QStringBuilder>

namespace brisklet {

namespace {

// These two statuses are refusals of the credentials, and they fail a request even where the
// caller lets other error statuses through. This keeps a wrong user name or password from being
// read as an ordinary reply.
constexpr long kUnauthorized = 401;
constexpr long kForbidden = 403;
// Any status from 400 up that is not a refusal fails with the generic message, but only when the
// caller asks for error statuses to fail.
constexpr long kFirstErrorStatus = 400;

QString addressWithoutCredentials(const ConnectionSettings& settings, const QString& path)
{
    return QStringLiteral("http://") % settings.address % u':' % settings.port % path;
}

const char* methodName(HttpMethod method)
{
    // Only Post is named as such; every other method logs as GET.
    return method == HttpMethod::Post ? "POST" : "GET";
}

// The log line for how a request ended. The address in it goes through addressForMessage: a
// user may have typed credentials into the address box itself.
void logReply(HttpMethod method, const QString& url, const HttpReply& reply, const QElapsedTimer& timer)
{
    qCDebug(receiverLog).noquote() << methodName(method) << addressForMessage(url) << "->" << reply.status << "with"
                                   << reply.body.size() << "bytes in" << timer.elapsed() << "ms";
}

void logFailure(HttpMethod method, const QString& url, const Failure& failure, const QElapsedTimer& timer)
{
    qCDebug(receiverLog).noquote() << methodName(method) << addressForMessage(url) << "failed after" << timer.elapsed()
                                   << "ms:" << failure.message();
}

// One request, with a log line for how it ended.
HttpReply sendLogged(HttpClient& client, HttpMethod method, const QString& url,
                     const std::optional<HttpCredentials>& credentials)
{
    // The timer starts before the send, so the logged time covers the whole request, including one
    // that ends in a Failure.
    QElapsedTimer timer;
    timer.start();
    try {
        HttpReply reply = client.send(method, url, credentials);
        logReply(method, url, reply, timer);
        return reply;
    } catch (const Failure& failure) {
        logFailure(method, url, failure, timer);
        // The same Failure is rethrown after its log line; any other exception type passes through
        // without one.
        throw;
    }
}

} // namespace

QString receiverUrl(const ConnectionSettings& settings, const QString& path)
{
    if (!settings.authTicked)
        return addressWithoutCredentials(settings, path);
    return QStringLiteral("http://") % settings.user % u':' % settings.password % u'@' % settings.address % u':'
        % settings.port % path;
}

ReceiverClient::ReceiverClient(SettingsSource settings, HttpClient& inet1, HttpClient& inet2)
    : settings_(std::move(settings)), inet1_(inet1), inet2_(inet2)
{
}

QString ReceiverClient::BuildUrl(const QString& path) const
{
    // settings_ is called on every use, so the URL follows whatever settings the window holds at
    // that moment.
    return receiverUrl(settings_(), path);
}

QString ReceiverClient::FetchText(const QString& path, Inet client)
{
    // Only text fetches pick the client; the bytes are then turned into text by decodeText.
    return decodeText(fetch(path, client == Inet::Inet2 ? inet2_ : inet1_, ErrorStatus::Fails));
}

QByteArray ReceiverClient::FetchBytes(const QString& path, ErrorStatus errorStatus)
{
    // Byte fetches always go through inet1_, and the caller decides whether an error status fails.
    return fetch(path, inet1_, errorStatus);
}

Failure ReceiverClient::refusal(long status) const
{
    const ConnectionSettings settings = settings_();
    QString message = QStringLiteral("The receiver at %1 refused the user name or password (HTTP %2)")
                          .arg(settings.address)
                          .arg(status);
    // Without authentication ticked, the message adds a hint to tick the box and enter the
    // credentials.
    if (!settings.authTicked)
        message += QStringLiteral(": tick \"Http Authentication\" and enter them");
    return Failure(message);
}

void ReceiverClient::checkStatus(long status, const QString& path) const
{
    // Refusals are checked first so that 401 and 403 get the credentials message rather than the
    // generic HTTP error.
    if (status == kUnauthorized || status == kForbidden)
        throw refusal(status);
    if (status >= kFirstErrorStatus)
        throw Failure(QStringLiteral("Request to %1 failed: the receiver answered HTTP %2")
                          .arg(addressWithoutCredentials(settings_(), path))
                          .arg(status));
}

HttpReply ReceiverClient::Send(HttpMethod method, const QString& path, Inet client)
{
    const ConnectionSettings settings = settings_();
    std::optional<HttpCredentials> credentials;
    // Credentials are attached only when authentication is ticked; otherwise the request goes
    // without them.
    if (settings.authTicked)
        credentials = HttpCredentials{settings.user, settings.password};
    return sendLogged(client == Inet::Inet2 ? inet2_ : inet1_, method, addressWithoutCredentials(settings, path), credentials);
}

std::unique_ptr<HttpRequest> ReceiverClient::Start(HttpMethod method, const QString& path, Inet client,
                                                  std::function<void(HttpOutcome)> done)
{
    const ConnectionSettings settings = settings_();
    std::optional<HttpCredentials> credentials;
    if (settings.authTicked)
        credentials = HttpCredentials{settings.user, settings.password};
    const QString url = addressWithoutCredentials(settings, path);
    // The address is kept, with credentials stripped by addressForMessage, as soon as the request
    // starts, before any reply arrives.
    lastRequestAddress_ = addressForMessage(url);
    QElapsedTimer timer;
    timer.start();
    return (client == Inet::Inet2 ? inet2_ : inet1_)
        .start(method, url, credentials, [method, url, timer, done = std::move(done)](HttpOutcome outcome) {
            if (!outcome.failure) {
                logReply(method, url, outcome.reply, timer);
            } else {
                try {
                    // The failure is rethrown only so it can be logged by type; done still gets
                    // the outcome unchanged.
                    std::rethrow_exception(outcome.failure);
                } catch (const Failure& failure) {
                    logFailure(method, url, failure, timer);
                } catch (const std::exception& error) {
                    logFailure(method, url, unexpectedFailure(error), timer);
                }
            }
            done(std::move(outcome));
        });
}

std::unique_ptr<HttpRequest> ReceiverClient::StartFetch(const QString& path, Inet client,
                                                       std::function<void(HttpOutcome)> done, ErrorStatus errorStatus)
{
    return Start(HttpMethod::Get, path, client, [this, path, errorStatus, done = std::move(done)](HttpOutcome outcome) {
        // A refusal is recognised from the status even when errorStatus lets other error statuses
        // through.
        const bool refused = outcome.reply.status == kUnauthorized || outcome.reply.status == kForbidden;
        if (!outcome.failure && (errorStatus == ErrorStatus::Fails || refused)) {
            try {
                checkStatus(outcome.reply.status, path);
            } catch (const Failure&) {
                // A status that checkStatus rejects replaces the outcome with an empty reply
                // carrying that failure. A transport failure skips this step and reaches done as
                // it came.
                outcome = {{}, std::current_exception()};
            }
        }
        done(std::move(outcome));
    });
}

QByteArray ReceiverClient::fetch(const QString& path, HttpClient& client, ErrorStatus errorStatus)
{
    // BuildUrl's text carries the credentials unescaped, which ':', '@' or '/' in them would garble.
    const ConnectionSettings settings = settings_();
    std::optional<HttpCredentials> credentials;
    if (settings.authTicked)
        credentials = HttpCredentials{settings.user, settings.password};
    // A Failure from the send leaves fetch at once, already logged by sendLogged.
    HttpReply reply = sendLogged(client, HttpMethod::Get, addressWithoutCredentials(settings, path), credentials);
    // An error page is never read as a reply: its lines would list as bouquets.
    if (errorStatus == ErrorStatus::Fails || reply.status == kUnauthorized || reply.status == kForbidden)
        checkStatus(reply.status, path);
    return std::move(reply.body);
}

} // namespace brisklet
