#include "platform/HttpClient.h"

#include "platform/Failure.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace brisklet {

namespace {

void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyHandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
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

// The address as it may appear in a message: a password typed into the address itself
// (the user's own doing) is blanked out along with the user name before it.
QString addressForMessage(const QString& url)
{
    const qsizetype schemeEnd = url.indexOf(QLatin1String("://"));
    const qsizetype authorityStart = schemeEnd < 0 ? 0 : schemeEnd + 3;
    qsizetype authorityEnd = authorityStart;
    while (authorityEnd < url.size() && !QStringView(u"/?#").contains(url.at(authorityEnd)))
        ++authorityEnd;
    const qsizetype at = url.lastIndexOf(QLatin1Char('@'), authorityEnd - 1);
    if (at < authorityStart || authorityEnd == authorityStart)
        return url;
    return url.left(authorityStart) + QLatin1String("***@") + url.mid(at + 1);
}

} // namespace

CurlHttpClient::CurlHttpClient(std::chrono::milliseconds timeout) : timeout_(timeout)
{
    initialiseCurlOnce();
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

    std::unique_ptr<CURL, EasyHandleDeleter> easy(curl_easy_init());
    if (!easy)
        throw fail(QStringLiteral("cannot set up the HTTP client"));
    CURL* handle = easy.get();

    const QByteArray address = url.toUtf8();
    Download download;
    char errorText[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_URL, address.constData());
    // Only plain HTTP: a typed address must not turn the receiver client into a file or mail client.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http");
    if (method == HttpMethod::Post)
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, ""); // a POST with an empty body
    else
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_PROXY, ""); // the receiver is on the local network, never behind a proxy
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxBodyBytes));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &download);

    QByteArray user;
    QByteArray password;
    if (credentials) {
        // Passed beside the address, so ':', '@' and '/' in them need no escaping.
        user = credentials->user.toUtf8();
        password = credentials->password.toUtf8();
        curl_easy_setopt(handle, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(handle, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    }

    const CURLcode result = curl_easy_perform(handle);
    if (download.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        throw fail(QStringLiteral("the reply is larger than %1 bytes").arg(kMaxBodyBytes));
    if (result != CURLE_OK) {
        const QString detail = errorText[0] != '\0' ? QString::fromUtf8(errorText) : QString::fromUtf8(curl_easy_strerror(result));
        throw fail(detail);
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return {status, download.body};
}

HttpReply HttpClient::send(HttpMethod method, const QString& url, const std::optional<HttpCredentials>& credentials)
{
    if (method == HttpMethod::Post)
        throw Failure(QStringLiteral("Request to %1 failed: this client sends no POST").arg(addressForMessage(url)));
    return {200, get(url, credentials)};
}

} // namespace brisklet
