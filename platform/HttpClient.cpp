// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/HttpClient.h"

#include "platform/CurlLibrary.h"
#include "platform/CurlTransfer.h"
#include "platform/Failure.h"
#include "platform/RequestWait.h"

#include <QCoreApplication>
#include <QTimer>
#include <memory>

namespace brisklet {

namespace {

struct EasyHandleDeleter {
    const CurlLibrary* curl;
    void operator()(CURL* handle) const { curl->easy_cleanup(handle); }
};

struct Download {
    QByteArray body;
    bool tooLarge = false;
};

size_t collectBody(char* data, size_t size, size_t count, void* userData)
{
    auto* download = static_cast<Download*>(userData);
    const size_t bytes = size * count;
    if (download->body.size() + static_cast<qsizetype>(bytes) > CurlHttpClient::kMaxBodyBytes) {
        download->tooLarge = true;
        return 0; // makes libcurl abort the transfer
    }
    download->body.append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

// Where the authority ("user:password@host:port") of an address stands, and where its
// host begins: after the last '@' in it, if any.
struct Authority {
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype hostStart = 0;
};

Authority authorityOf(const QString& url)
{
    const qsizetype schemeEnd = url.indexOf(QLatin1String("://"));
    Authority authority;
    authority.start = schemeEnd < 0 ? 0 : schemeEnd + 3;
    authority.end = authority.start;
    while (authority.end < url.size() && !QStringView(u"/?#").contains(url.at(authority.end)))
        ++authority.end;
    const qsizetype at = url.lastIndexOf(QLatin1Char('@'), authority.end - 1);
    authority.hostStart = at >= authority.start ? at + 1 : authority.start;
    return authority;
}

// Host and port as the address gives them, for telling the user what is waited for.
QString hostAndPort(const QString& url)
{
    const Authority authority = authorityOf(url);
    return url.mid(authority.hostStart, authority.end - authority.hostStart);
}

QString secondsText(std::chrono::milliseconds duration)
{
    return QString::number(static_cast<double>(duration.count()) / 1000.0, 'g', 3) + QStringLiteral(" s");
}

// How long the wait may go without being looked after while nothing arrives.
constexpr int kWaitStepMs = 20;

// Runs the transfer on the event loop, handing control to the wait whenever something has
// happened and at least every step. Nothing when the wait abandoned it.
std::optional<CURLcode> performWhileWaiting(const CurlLibrary& curl, CURL* easy, RequestWait& wait, const QString& address)
{
    std::optional<CURLcode> result;
    CurlTransfer transfer(curl, easy, [&result](CURLcode code) { result = code; });
    if (!transfer.start())
        return CURLE_OUT_OF_MEMORY;
    struct WaitScope {
        RequestWait& wait;
        WaitScope(RequestWait& w, const QString& address) : wait(w) { wait.begin(address); }
        ~WaitScope() { wait.end(); }
    } scope(wait, address);

    QTimer step;
    step.start(kWaitStepMs);
    while (!result) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (result)
            break;
        if (!wait.keepWaiting()) {
            transfer.abandon();
            return std::nullopt;
        }
    }
    return result;
}

} // namespace

QString addressForMessage(const QString& url)
{
    const Authority authority = authorityOf(url);
    if (authority.hostStart == authority.start || authority.end == authority.start)
        return url;
    return url.left(authority.start) + QLatin1String("***@") + url.mid(authority.hostStart);
}

CurlHttpClient::CurlHttpClient(std::chrono::milliseconds timeout, RequestWait* wait,
                               std::chrono::milliseconds connectTimeout)
    : timeout_(timeout), wait_(wait), connectTimeout_(connectTimeout)
{
}

QByteArray CurlHttpClient::get(const QString& url, const std::optional<HttpCredentials>& credentials)
{
    return send(HttpMethod::Get, url, credentials).body;
}

HttpReply CurlHttpClient::send(HttpMethod method, const QString& url, const std::optional<HttpCredentials>& credentials)
{
    const auto fail = [&](const QString& why) {
        return Failure(QStringLiteral("Request to %1 failed: %2").arg(addressForMessage(url), why));
    };

    QString whyNot;
    const CurlLibrary* curl = curlLibrary(&whyNot);
    if (!curl)
        throw fail(whyNot);
    std::unique_ptr<CURL, EasyHandleDeleter> easy(curl->easy_init(), EasyHandleDeleter{curl});
    if (!easy)
        throw fail(QStringLiteral("cannot set up the HTTP client"));
    CURL* handle = easy.get();

    // A POST carries the address's parameters as its form body, as the boxes that want POST
    // read them; the address itself goes without them.
    const qsizetype queryStart = method == HttpMethod::Post ? url.indexOf(QLatin1Char('?')) : -1;
    const QByteArray address = (queryStart == -1 ? url : url.left(queryStart)).toUtf8();
    const QByteArray formBody = queryStart == -1 ? QByteArray() : url.mid(queryStart + 1).toUtf8();
    Download download;
    char errorText[CURL_ERROR_SIZE] = {};

    curl->easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl->easy_setopt(handle, CURLOPT_URL, address.constData());
    // Only plain HTTP: a typed address must not turn the receiver client into a file or mail client.
    curl->easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http");
    if (method == HttpMethod::Post) {
        curl->easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(formBody.size()));
        curl->easy_setopt(handle, CURLOPT_POSTFIELDS, formBody.constData()); // form-encoded by default
    } else
        curl->easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl->easy_setopt(handle, CURLOPT_PROXY, ""); // the receiver is on the local network, never behind a proxy
    curl->easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl->easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
    curl->easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout_.count()));
    curl->easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl->easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxBodyBytes));
    curl->easy_setopt(handle, CURLOPT_WRITEFUNCTION, collectBody);
    curl->easy_setopt(handle, CURLOPT_WRITEDATA, &download);

    QByteArray user;
    QByteArray password;
    if (credentials) {
        // Passed beside the address, so ':', '@' and '/' in them need no escaping.
        user = credentials->user.toUtf8();
        password = credentials->password.toUtf8();
        curl->easy_setopt(handle, CURLOPT_USERNAME, user.constData());
        curl->easy_setopt(handle, CURLOPT_PASSWORD, password.constData());
        curl->easy_setopt(handle, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    }

    const QString hostPort = hostAndPort(url);
    std::optional<CURLcode> outcome = wait_ ? performWhileWaiting(*curl, handle, *wait_, hostPort) : curl->easy_perform(handle);
    if (!outcome)
        throw Cancelled(fail(QStringLiteral("cancelled")).message());
    const CURLcode result = *outcome;
    if (download.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        throw fail(QStringLiteral("the reply is larger than %1 bytes").arg(kMaxBodyBytes));
    curl_off_t connectTime = 0;
    curl->easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &connectTime);
    if (result == CURLE_OPERATION_TIMEDOUT && connectTime == 0)
        throw fail(QStringLiteral("no answer from %1 within %2").arg(hostPort, secondsText(connectTimeout_)));
    if (result != CURLE_OK) {
        const QString detail = errorText[0] != '\0' ? QString::fromUtf8(errorText) : QString::fromUtf8(curl->easy_strerror(result));
        throw fail(detail);
    }
    long status = 0;
    curl->easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return {status, download.body};
}

HttpReply HttpClient::send(HttpMethod method, const QString& url, const std::optional<HttpCredentials>& credentials)
{
    if (method == HttpMethod::Post)
        throw Failure(QStringLiteral("Request to %1 failed: this client sends no POST").arg(addressForMessage(url)));
    return {200, get(url, credentials)};
}

} // namespace brisklet
