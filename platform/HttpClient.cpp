// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/HttpClient.h"

#include "platform/CurlLibrary.h"
#include "platform/CurlTransfer.h"
#include "platform/Failure.h"

#include <QPointer>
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


// One request set up on its easy handle, with everything libcurl reads from while it runs.
// It ends either blocking (perform) or on the event loop (start).
class CurlRequest final : public HttpRequest {
public:
    CurlRequest(HttpMethod method, const QString& url, const std::optional<HttpCredentials>& credentials,
                std::chrono::milliseconds timeout, std::chrono::milliseconds connectTimeout);
    ~CurlRequest() override;

    // Blocks until the request has ended; throws Failure as the outcome says.
    HttpReply perform();
    void start(std::function<void(HttpOutcome)> done);

private:
    Failure failure(const QString& why) const
    {
        return Failure(QStringLiteral("Request to %1 failed: %2").arg(addressForMessage(url_), why));
    }
    void setUp();
    HttpOutcome outcome(CURLcode result);

    QString url_;
    std::chrono::milliseconds timeout_;
    std::chrono::milliseconds connectTimeout_;
    QString hostPort_;
    QByteArray address_;
    QByteArray formBody_;
    bool post_ = false;
    std::optional<QByteArray> user_;
    QByteArray password_;
    const CurlLibrary* curl_ = nullptr;
    QString whyNot_;
    std::unique_ptr<CURL, EasyHandleDeleter> easy_{nullptr, EasyHandleDeleter{nullptr}};
    Download download_;
    char errorText_[CURL_ERROR_SIZE] = {};
    QObject context_; // ends the pending calls of this request with it
    std::unique_ptr<CurlTransfer> transfer_;
};

CurlRequest::CurlRequest(HttpMethod method, const QString& url, const std::optional<HttpCredentials>& credentials,
                         std::chrono::milliseconds timeout, std::chrono::milliseconds connectTimeout)
    : url_(url), timeout_(timeout), connectTimeout_(connectTimeout), hostPort_(hostAndPort(url)),
      post_(method == HttpMethod::Post)
{
    // A POST carries the address's parameters as its form body, as the boxes that want POST
    // read them; the address itself goes without them.
    const qsizetype queryStart = post_ ? url.indexOf(QLatin1Char('?')) : -1;
    address_ = (queryStart == -1 ? url : url.left(queryStart)).toUtf8();
    formBody_ = queryStart == -1 ? QByteArray() : url.mid(queryStart + 1).toUtf8();
    if (credentials) {
        // Passed beside the address, so ':', '@' and '/' in them need no escaping.
        user_ = credentials->user.toUtf8();
        password_ = credentials->password.toUtf8();
    }
    setUp();
}

CurlRequest::~CurlRequest()
{
    // The request may be dropped from within its own transfer's report (a continuation that
    // starts the next one): the transfer lets go of the easy handle now and goes later.
    if (transfer_) {
        transfer_->abandon();
        transfer_.release()->deleteLater();
    }
}

void CurlRequest::setUp()
{
    curl_ = curlLibrary(&whyNot_);
    if (!curl_)
        return;
    easy_ = std::unique_ptr<CURL, EasyHandleDeleter>(curl_->easy_init(), EasyHandleDeleter{curl_});
    if (!easy_) {
        whyNot_ = QStringLiteral("cannot set up the HTTP client");
        return;
    }
    const CurlLibrary& curl = *curl_;
    CURL* handle = easy_.get();
    curl.easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText_);
    curl.easy_setopt(handle, CURLOPT_URL, address_.constData());
    // Only plain HTTP: a typed address must not turn the receiver client into a file or mail client.
    curl.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http");
    if (post_) {
        curl.easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(formBody_.size()));
        curl.easy_setopt(handle, CURLOPT_POSTFIELDS, formBody_.constData()); // form-encoded by default
    } else
        curl.easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl.easy_setopt(handle, CURLOPT_PROXY, ""); // the receiver is on the local network, never behind a proxy
    curl.easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl.easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
    curl.easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout_.count()));
    curl.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(CurlHttpClient::kMaxBodyBytes));
    curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION, collectBody);
    curl.easy_setopt(handle, CURLOPT_WRITEDATA, &download_);
    if (user_) {
        curl.easy_setopt(handle, CURLOPT_USERNAME, user_->constData());
        curl.easy_setopt(handle, CURLOPT_PASSWORD, password_.constData());
        curl.easy_setopt(handle, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    }
}

HttpOutcome CurlRequest::outcome(CURLcode result)
{
    const auto failed = [this](const QString& why) { return HttpOutcome{{}, std::make_exception_ptr(failure(why))}; };
    if (download_.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        return failed(QStringLiteral("the reply is larger than %1 bytes").arg(CurlHttpClient::kMaxBodyBytes));
    curl_off_t connectTime = 0;
    curl_->easy_getinfo(easy_.get(), CURLINFO_CONNECT_TIME_T, &connectTime);
    const auto unanswered = [this](const QString& why) {
        return HttpOutcome{{}, std::make_exception_ptr(NoAnswer(failure(why).message()))};
    };
    if (result == CURLE_OPERATION_TIMEDOUT && connectTime == 0)
        return unanswered(QStringLiteral("no answer from %1 within %2").arg(hostPort_, secondsText(connectTimeout_)));
    if (result == CURLE_COULDNT_CONNECT)
        return unanswered(errorText_[0] != '\0' ? QString::fromUtf8(errorText_) : QString::fromUtf8(curl_->easy_strerror(result)));
    if (result != CURLE_OK)
        return failed(errorText_[0] != '\0' ? QString::fromUtf8(errorText_) : QString::fromUtf8(curl_->easy_strerror(result)));
    long status = 0;
    curl_->easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
    return {{status, download_.body}, nullptr};
}

HttpReply CurlRequest::perform()
{
    if (!easy_)
        throw failure(whyNot_);
    return outcome(curl_->easy_perform(easy_.get())).take();
}

void CurlRequest::start(std::function<void(HttpOutcome)> done)
{
    const auto failLater = [this, &done](const QString& why) {
        QTimer::singleShot(0, &context_, [done = std::move(done), failed = failure(why)] {
            done({{}, std::make_exception_ptr(failed)});
        });
    };
    if (!easy_)
        return failLater(whyNot_);
    transfer_ = std::make_unique<CurlTransfer>(*curl_, easy_.get(), [this, done](CURLcode result) {
        // Called from the transfer, which the caller may end along with this request.
        done(outcome(result));
    });
    if (!transfer_->start())
        failLater(QStringLiteral("cannot set up the HTTP client"));
}

} // namespace

QString addressForMessage(const QString& url)
{
    const Authority authority = authorityOf(url);
    if (authority.hostStart == authority.start || authority.end == authority.start)
        return url;
    return url.left(authority.start) + QLatin1String("***@") + url.mid(authority.hostStart);
}

CurlHttpClient::CurlHttpClient(std::chrono::milliseconds timeout, std::chrono::milliseconds connectTimeout)
    : timeout_(timeout), connectTimeout_(connectTimeout)
{
}

QByteArray CurlHttpClient::get(const QString& url, const std::optional<HttpCredentials>& credentials)
{
    return send(HttpMethod::Get, url, credentials).body;
}

HttpReply CurlHttpClient::send(HttpMethod method, const QString& url, const std::optional<HttpCredentials>& credentials)
{
    CurlRequest request(method, url, credentials, timeout_, connectTimeout_);
    return request.perform();
}

std::unique_ptr<HttpRequest> CurlHttpClient::start(HttpMethod method, const QString& url,
                                                   const std::optional<HttpCredentials>& credentials,
                                                   std::function<void(HttpOutcome)> done)
{
    auto request = std::make_unique<CurlRequest>(method, url, credentials, timeout_, connectTimeout_);
    request->start(std::move(done));
    return request;
}

HttpReply HttpClient::send(HttpMethod method, const QString& url, const std::optional<HttpCredentials>& credentials)
{
    if (method == HttpMethod::Post)
        throw Failure(QStringLiteral("Request to %1 failed: this client sends no POST").arg(addressForMessage(url)));
    return {200, get(url, credentials)};
}

} // namespace brisklet

namespace brisklet {

namespace {

// A request of a client that can only block: sent from the event loop's next turn, unless
// dropped before.
class DeferredRequest final : public HttpRequest {
public:
    QObject context;
};

} // namespace

std::unique_ptr<HttpRequest> HttpClient::start(HttpMethod method, const QString& url,
                                               const std::optional<HttpCredentials>& credentials,
                                               std::function<void(HttpOutcome)> done)
{
    auto request = std::make_unique<DeferredRequest>();
    QObject* context = &request->context;
    QTimer::singleShot(0, context, [this, context, method, url, credentials, done = std::move(done)] {
        const QPointer<QObject> alive(context);
        HttpOutcome outcome;
        try {
            outcome.reply = send(method, url, credentials);
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        if (alive) // not dropped while it was being sent
            done(std::move(outcome));
    });
    return request;
}

} // namespace brisklet
