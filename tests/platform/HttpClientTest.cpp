// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Failure.h"
#include "platform/HttpClient.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QStringList>
#include <QTest>
#include <QtGlobal>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace brisklet;
using namespace std::chrono_literals;

namespace {

// A web server on loopback whose pages each test writes itself.
class LoopbackServer {
public:
    LoopbackServer()
    {
        port_ = server.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::yield();
    }
    ~LoopbackServer()
    {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        release_.notify_all();
        server.stop();
        thread_.join();
    }

    QString url(const char* path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(QLatin1String(path)); }

    // Holds a handler until the server stops, like a device that never answers.
    void stall()
    {
        std::unique_lock lock(mutex_);
        release_.wait(lock, [this] { return released_; });
    }

    httplib::Server server;

private:
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable release_;
    bool released_ = false;
};

template <typename Call>
QString failureText(Call call)
{
    try {
        call();
    } catch (const Failure& failure) {
        return failure.message();
    }
    return QStringLiteral("<no failure>");
}

const HttpCredentials kOddCredentials{QStringLiteral("ad:m@n/1"), QStringLiteral("s3cr:t@pa/ss")};

} // namespace

TEST(CurlHttpClient, ReturnsBodyBytesExactlyWhateverTheStatus)
{
    LoopbackServer web;
    const std::string bytes("\x00\xff\xfe guide\r\n\x80", 11);
    web.server.Get("/data", [&](const httplib::Request&, httplib::Response& response) { response.set_content(bytes, "application/octet-stream"); });
    web.server.Get("/broken", [](const httplib::Request&, httplib::Response& response) {
        response.status = 500;
        response.set_content("<html>Internal error</html>", "text/html");
    });
    CurlHttpClient client;

    EXPECT_EQ(client.get(web.url("/data"), std::nullopt), QByteArray(bytes.data(), qsizetype(bytes.size())));
    EXPECT_EQ(client.get(web.url("/broken"), std::nullopt), QByteArray("<html>Internal error</html>"));
    EXPECT_EQ(client.get(web.url("/missing"), std::nullopt), QByteArray()) << "a 404 without body is an empty reply";
}

TEST(CurlHttpClient, DoesNotFollowRedirects)
{
    LoopbackServer web;
    bool targetRequested = false;
    web.server.Get("/old", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/new");
        response.set_content("moved", "text/plain");
    });
    web.server.Get("/new", [&](const httplib::Request&, httplib::Response& response) {
        targetRequested = true;
        response.set_content("new", "text/plain");
    });

    EXPECT_EQ(CurlHttpClient().get(web.url("/old"), std::nullopt), QByteArray("moved"));
    EXPECT_FALSE(targetRequested);
}

TEST(CurlHttpClient, SendsNoHeaderOfItsOwnAndNoCredentialsUnasked)
{
    LoopbackServer web;
    httplib::Headers seen;
    web.server.Get("/page", [&](const httplib::Request& request, httplib::Response& response) {
        seen = request.headers;
        response.set_content("ok", "text/plain");
    });

    CurlHttpClient().get(web.url("/page"), std::nullopt);

    EXPECT_EQ(seen.count("User-Agent"), 0u);
    EXPECT_EQ(seen.count("Authorization"), 0u);
    EXPECT_EQ(seen.count("Cookie"), 0u);
}

TEST(CurlHttpClient, IgnoresProxySettingsOfTheEnvironment)
{
    LoopbackServer web;
    web.server.Get("/page", [](const httplib::Request&, httplib::Response& response) { response.set_content("direct", "text/plain"); });
    const QByteArray saved = qgetenv("http_proxy");
    qputenv("http_proxy", "http://127.0.0.1:1"); // nothing listens there

    QByteArray reply;
    EXPECT_NO_THROW(reply = CurlHttpClient().get(web.url("/page"), std::nullopt));
    EXPECT_EQ(reply, QByteArray("direct"));

    saved.isNull() ? qunsetenv("http_proxy") : qputenv("http_proxy", saved);
}

TEST(CurlHttpClient, AnswersBasicChallengeWithCredentialsHoldingUrlCharacters)
{
    LoopbackServer web;
    // "ad:m@n/1:s3cr:t@pa/ss" in base64, as the credentials travel in the header.
    const std::string expected = "Basic YWQ6bUBuLzE6czNjcjp0QHBhL3Nz";
    web.server.Get("/secret", [&](const httplib::Request& request, httplib::Response& response) {
        if (request.get_header_value("Authorization") != expected) {
            response.status = 401;
            response.set_header("WWW-Authenticate", "Basic realm=\"dreambox\"");
            response.set_content("<html><body>401 Unauthorized</body></html>", "text/html");
            return;
        }
        response.set_content("welcome", "text/plain");
    });
    CurlHttpClient client;

    EXPECT_EQ(client.get(web.url("/secret"), kOddCredentials), QByteArray("welcome"));
    // A refused login is no failure: the error page is the reply.
    EXPECT_EQ(client.get(web.url("/secret"), HttpCredentials{QStringLiteral("ad:m@n/1"), QStringLiteral("wrong")}),
              QByteArray("<html><body>401 Unauthorized</body></html>"));
    EXPECT_EQ(client.get(web.url("/secret"), std::nullopt), QByteArray("<html><body>401 Unauthorized</body></html>"));
}

TEST(CurlHttpClient, RefusedConnectionFailsNamingTheAddressButNotThePassword)
{
    LoopbackServer web; // bound then stopped below, so the port is known to be free
    const QString url = web.url("/cgi-bin/getcurrentepg");
    web.server.stop();

    const QString message = failureText([&] { CurlHttpClient().get(url, kOddCredentials); });

    EXPECT_TRUE(message.contains(url)) << message.toStdString();
    EXPECT_FALSE(message.contains(kOddCredentials.password)) << message.toStdString();
}

TEST(CurlHttpClient, StalledServerFailsAfterTheTimeOut)
{
    LoopbackServer web;
    web.server.Get("/slow", [&](const httplib::Request&, httplib::Response&) { web.stall(); });

    const QString message = failureText([&] { CurlHttpClient(300ms).get(web.url("/slow"), kOddCredentials); });

    EXPECT_TRUE(message.contains(web.url("/slow"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("imed out"))) << message.toStdString();
    EXPECT_FALSE(message.contains(kOddCredentials.password)) << message.toStdString();
}

TEST(CurlHttpClient, UnusableAddressesFail)
{
    struct Case {
        const char* name;
        QString url;
    };
    const Case cases[] = {
        {"blank_before_host", QStringLiteral("http:// 127.0.0.1:80/cgi-bin/getPMT")},
        {"blank_after_port", QStringLiteral("http://127.0.0.1:80 /cgi-bin/getPMT")},
        {"port_not_a_number", QStringLiteral("http://127.0.0.1:eighty/cgi-bin/getPMT")},
        {"not_http", QStringLiteral("file:///etc/hostname")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(CurlHttpClient(2s).get(c.url, std::nullopt), Failure);
    }
}

TEST(CurlHttpClient, PasswordTypedIntoTheAddressStaysOutOfTheMessage)
{
    const QString message = failureText([] { CurlHttpClient(2s).get(QStringLiteral("http://root:hunter2@127.0.0.1:1/x"), std::nullopt); });

    EXPECT_TRUE(message.contains(QStringLiteral("127.0.0.1:1/x"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("hunter2"))) << message.toStdString();
}

TEST(CurlHttpClient, BodyOverSixteenMebibytesFails)
{
    LoopbackServer web;
    const std::string limit(CurlHttpClient::kMaxBodyBytes, 'x');
    web.server.Get("/limit", [&](const httplib::Request&, httplib::Response& response) { response.set_content(limit, "text/plain"); });
    web.server.Get("/over", [&](const httplib::Request&, httplib::Response& response) { response.set_content(limit + 'y', "text/plain"); });
    // Without a length announced, the client must stop reading by itself.
    web.server.Get("/endless", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
            static const std::string chunk(64 * 1024, 'z');
            return sink.write(chunk.data(), chunk.size());
        });
    });
    CurlHttpClient client(10s);

    EXPECT_EQ(client.get(web.url("/limit"), std::nullopt).size(), CurlHttpClient::kMaxBodyBytes);
    EXPECT_THROW(client.get(web.url("/over"), std::nullopt), Failure);
    EXPECT_THROW(client.get(web.url("/endless"), std::nullopt), Failure);
}

TEST(CurlHttpClient, SendsAGetOrAPostWithTheParametersAsItsBodyAndReportsTheStatus)
{
    LoopbackServer web;
    std::string postBody = "unset";
    std::string postTarget;
    web.server.Get("/web/zap", [](const httplib::Request&, httplib::Response& response) {
        response.status = 405;
        response.set_header("Allow", "POST");
    });
    web.server.Post("/web/zap", [&postBody, &postTarget](const httplib::Request& request, httplib::Response& response) {
        postBody = request.body;
        postTarget = request.target;
        response.set_content(request.get_param_value("sRef"), "text/xml");
    });
    CurlHttpClient client(5s);

    const HttpReply refused = client.send(HttpMethod::Get, web.url("/web/zap?sRef=1%3A0"), std::nullopt);
    const HttpReply posted = client.send(HttpMethod::Post, web.url("/web/zap?sRef=1%3A0&sessionid=a%20b"), std::nullopt);

    EXPECT_EQ(refused.status, 405);
    EXPECT_EQ(posted.status, 200);
    EXPECT_EQ(posted.body, QByteArray("1:0"));
    EXPECT_EQ(postBody, "sRef=1%3A0&sessionid=a%20b");
    EXPECT_EQ(postTarget, "/web/zap");
    // get() is the same GET, its status left aside.
    EXPECT_EQ(client.get(web.url("/web/zap?sRef=1%3A0"), std::nullopt), QByteArray());
}

namespace {

// A port on loopback whose listener never takes a connection and whose queue is full, so a
// new connection is never set up: like a receiver that is switched off.
class SilentPort {
public:
    SilentPort()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(listener_, 0);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        for (int& client : fillers_) {
            client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(client, reinterpret_cast<sockaddr*>(&address), length);
        }
        std::this_thread::sleep_for(100ms); // the queue fills
    }
    ~SilentPort()
    {
        for (const int client : fillers_)
            ::close(client);
        ::close(listener_);
    }
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    int fillers_[4] = {};
};

} // namespace

TEST(CurlHttpClient, ConnectionNotSetUpGivesUpAfterTheConnectTimeOut)
{
    SilentPort silent;
    const QString url = QStringLiteral("http://127.0.0.1:%1/cgi-bin/getcurrentepg").arg(silent.port());
    const auto started = std::chrono::steady_clock::now();

    const QString message = failureText([&] { CurlHttpClient(60s, 300ms).get(url, std::nullopt); });

    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    EXPECT_TRUE(message.endsWith(QStringLiteral("no answer from 127.0.0.1:%1 within 0.3 s").arg(silent.port())))
        << message.toStdString();
}

TEST(CurlHttpClient, StartedRequestsRunSideBySideOnTheEventLoopAndEndThere)
{
    LoopbackServer web;
    web.server.Get("/slow", [](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(300ms);
        response.set_content("late", "text/plain");
    });
    web.server.Get("/quick", [](const httplib::Request&, httplib::Response& response) { response.set_content("soon", "text/plain"); });
    CurlHttpClient client(10s);
    QStringList ended;
    std::optional<HttpOutcome> slow;
    std::optional<HttpOutcome> quick;

    const auto slowRequest = client.start(HttpMethod::Get, web.url("/slow"), std::nullopt, [&](HttpOutcome outcome) {
        slow = std::move(outcome);
        ended.append(QStringLiteral("slow"));
    });
    const auto quickRequest = client.start(HttpMethod::Post, web.url("/quick?a=1"), std::nullopt, [&](HttpOutcome outcome) {
        quick = std::move(outcome);
        ended.append(QStringLiteral("quick"));
    });
    EXPECT_TRUE(ended.isEmpty()) << "start() returns before the reply";
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.size() == 2; }, 5000));

    EXPECT_EQ(ended, (QStringList{QStringLiteral("quick"), QStringLiteral("slow")}));
    EXPECT_EQ(slow->take().body, QByteArray("late"));
    EXPECT_EQ(quick->take().status, 404) << "no POST handler: the status comes with the reply";
}

TEST(CurlHttpClient, StartedRequestFailsThroughItsOutcomeOrEndsUnheardWhenDropped)
{
    LoopbackServer web;
    web.server.Get("/never", [&](const httplib::Request&, httplib::Response&) { web.stall(); });
    CurlHttpClient client(10s);
    std::optional<HttpOutcome> refused;
    const auto refusedRequest = client.start(HttpMethod::Get, QStringLiteral("http://root:hunter2@127.0.0.1:1/x"), std::nullopt,
                                             [&](HttpOutcome outcome) { refused = std::move(outcome); });
    bool droppedEnded = false;
    auto dropped = client.start(HttpMethod::Get, web.url("/never"), std::nullopt, [&](HttpOutcome) { droppedEnded = true; });

    ASSERT_TRUE(QTest::qWaitFor([&] { return refused.has_value(); }, 5000));
    try {
        refused->take();
        ADD_FAILURE() << "a refused connection is a failure";
    } catch (const Failure& failure) {
        EXPECT_TRUE(failure.message().contains(QStringLiteral("127.0.0.1:1"))) << failure.message().toStdString();
        EXPECT_FALSE(failure.message().contains(QStringLiteral("hunter2")));
    }
    dropped.reset();
    QTest::qWait(100);
    EXPECT_FALSE(droppedEnded);
}

TEST(HttpClient, ClientThatOnlyBlocksStillStartsRequestsOnTheEventLoop)
{
    class GetOnlyClient final : public HttpClient {
    public:
        QByteArray get(const QString& url, const std::optional<HttpCredentials>&) override
        {
            asked.append(url);
            return "body";
        }
        QStringList asked;
    } client;
    std::vector<std::pair<QString, HttpOutcome>> ended;
    const auto get = client.start(HttpMethod::Get, QStringLiteral("http://box/a"), std::nullopt,
                                  [&](HttpOutcome outcome) { ended.emplace_back(QStringLiteral("get"), std::move(outcome)); });
    const auto post = client.start(HttpMethod::Post, QStringLiteral("http://box/b?x=1"), std::nullopt,
                                   [&](HttpOutcome outcome) { ended.emplace_back(QStringLiteral("post"), std::move(outcome)); });
    auto dropped = client.start(HttpMethod::Get, QStringLiteral("http://box/c"), std::nullopt,
                                [&](HttpOutcome outcome) { ended.emplace_back(QStringLiteral("dropped"), std::move(outcome)); });
    EXPECT_TRUE(client.asked.isEmpty()) << "nothing is sent from within start()";
    dropped.reset();

    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.size() == 2; }, 5000));
    QTest::qWait(20);

    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[0].first, QStringLiteral("get"));
    EXPECT_EQ(ended[0].second.take().body, QByteArray("body"));
    EXPECT_EQ(ended[1].first, QStringLiteral("post"));
    EXPECT_THROW(ended[1].second.take(), Failure) << "a client that only knows get() sends no POST";
    EXPECT_EQ(client.asked, QStringList{QStringLiteral("http://box/a")});
}
