// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace brisklet {

struct HttpCredentials {
    QString user;
    QString password;
};

enum class HttpMethod { Get, Post };

struct HttpReply {
    long status = 0; // the HTTP status code
    QByteArray body;
};

// How a request that ran on the event loop ended: its reply, or the failure (Failure,
// Cancelled) a blocking request would have thrown.
struct HttpOutcome {
    HttpReply reply;
    std::exception_ptr failure;

    HttpReply take() const
    {
        if (failure)
            std::rethrow_exception(failure);
        return reply;
    }
};

// A request under way on the event loop. Destroying it abandons the request unheard.
class HttpRequest {
public:
    virtual ~HttpRequest() = default;
};

// One blocking GET of a full address. get() ignores the HTTP status: whatever body arrives
// is the reply. Credentials answer the server's challenge and never enter the address.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    // Throws Failure when no complete reply arrives (unreachable, refused, timed out,
    // unparsable address, body too large). The message names the address, never the password.
    virtual QByteArray get(const QString& url, const std::optional<HttpCredentials>& credentials) = 0;
    // The same request as a GET, or as a POST whose form body is the address's query (the
    // address then goes without it), with the status beside the body: some receivers answer a
    // GET they want as a POST, or without a session, with a status alone.
    // A client that only knows get() answers a GET with status 200 and refuses a POST (Failure).
    virtual HttpReply send(HttpMethod method, const QString& url, const std::optional<HttpCredentials>& credentials);
    // The same request, started on the event loop: returns at once, and `done` is called from
    // the event loop once the request has ended, however (never from within start()).
    // A client that only knows send() sends it from the event loop's next turn, blocking.
    virtual std::unique_ptr<HttpRequest> start(HttpMethod method, const QString& url,
                                               const std::optional<HttpCredentials>& credentials,
                                               std::function<void(HttpOutcome)> done);
};

// The address as it may appear in a message or log line: a password typed into the address
// itself is blanked out along with the user name before it.
QString addressForMessage(const QString& url);

// Gives up when no connection is made within connectTimeout ("no answer from host:port
// within 10 s") or no complete reply arrives within timeout. get() and send() block; the
// program itself only start()s requests, which run on the event loop.
class CurlHttpClient final : public HttpClient {
public:
    static constexpr qsizetype kMaxBodyBytes = 16 * 1024 * 1024;

    explicit CurlHttpClient(std::chrono::milliseconds timeout = std::chrono::seconds(60),
                            std::chrono::milliseconds connectTimeout = std::chrono::seconds(10));
    QByteArray get(const QString& url, const std::optional<HttpCredentials>& credentials) override;
    HttpReply send(HttpMethod method, const QString& url, const std::optional<HttpCredentials>& credentials) override;
    std::unique_ptr<HttpRequest> start(HttpMethod method, const QString& url, const std::optional<HttpCredentials>& credentials,
                                       std::function<void(HttpOutcome)> done) override;

private:
    std::chrono::milliseconds timeout_;
    std::chrono::milliseconds connectTimeout_;
};

} // namespace brisklet
