// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Failure.h"
#include "receiver/Epg.h"
#include "receiver/ReceiverClient.h"
#include "tests/support/BlockingReceiver.h"
#include "receiver/ReceiverSession.h"
#include "sim/Simulator.h"
#include "tests/receiver/RecordingHttpClient.h"
#include "tests/receiver/SimulatedReceiver.h"
#include "tests/support/QtPrinters.h"

#include <QLoggingCategory>
#include <QStringList>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <map>

using namespace brisklet;
using brisklet::test::RecordingHttpClient;
using brisklet::test::SimulatedReceiver;

// Checks ReceiverClient, which reads the connection settings through its callback at each request,
// builds the address from them and sends it through one of two HTTP clients (the first unless
// Inet2 is named). It then decodes the reply or raises a Failure. ReceiverSession keeps the last
// known playing state and runs queued actions one at a time. RecordingHttpClient only records URLs
// and credentials and hands back its reply field, while SimulatedReceiver puts a running simulator
// behind a real client and logs each request it heard.
TEST(ReceiverClient, BuildUrlJoinsThePiecesExactlyAsTyped)
{
    struct Case {
        const char* name;
        ConnectionSettings settings;
        QString path;
        QString url;
    };
    const QString wakeup = QStringLiteral("/cgi-bin/admin?command=wakeup");
    const Case cases[] = {
        {"without_credentials", {"192.168.0.5", "80", false, "root", "tarnwick"}, wakeup,
         "http://192.168.0.5:80/cgi-bin/admin?command=wakeup"},
        {"with_credentials", {"dreambox", "8080", true, "U", "W"}, wakeup, "http://U:W@dreambox:8080/cgi-bin/admin?command=wakeup"},
        {"empty_user_and_password_keep_separators", {"H", "P", true, "", ""}, "/cgi-bin/getPMT", "http://:@H:P/cgi-bin/getPMT"},
        {"empty_port_keeps_colon", {"H", "", false, "", ""}, "/cgi-bin/getPMT", "http://H:/cgi-bin/getPMT"},
        {"blanks_kept", {" H ", " 80 ", true, " u", "p "}, "/x", "http:// u:p @ H : 80 /x"},
        {"unticked_box_leaves_credentials_out", {"H", "80", false, "root", "secret"}, "/x", "http://H:80/x"},
        {"url_characters_unescaped", {"H", "80", true, "a:b", "c@d/e"}, "/x", "http://a:b:c@d/e@H:80/x"},
        {"reference_appended_unencoded", {"H", "80", false, "", ""},
         "/cgi-bin/zapTo?path=1:0:1:6dca:44d:1:c00000:0:0:0:", "http://H:80/cgi-bin/zapTo?path=1:0:1:6dca:44d:1:c00000:0:0:0:"},
        {"everything_empty", {"", "", false, "", ""}, "/x", "http://:/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHttpClient inet;
        // BuildUrl sends nothing, so one recording client serves as both.
        ReceiverClient client([&] { return c.settings; }, inet, inet);
        EXPECT_EQ(client.BuildUrl(c.path), c.url);
    }
}

TEST(ReceiverClient, ReadsTheSettingsAtEveryRequestAndPassesCredentialsBesideTheAddress)
{
    RecordingHttpClient inet1;
    RecordingHttpClient inet2;
    ConnectionSettings settings{"10.0.0.1", "80", false, "root", "tarnwick"};
    // The callback captures settings by reference, so the change made after the first fetch
    // reaches the very next request.
    ReceiverClient client([&] { return settings; }, inet1, inet2);

    client.FetchText(QStringLiteral("/cgi-bin/getcurrentepg"));
    settings = {"10.0.0.2", "81", true, "a:b", "c@d/e"};
    client.FetchBytes(QStringLiteral("/cgi-bin/getPMT"));
    client.FetchText(QStringLiteral("/channels/getcurrent"), Inet::Inet2);

    // BuildUrl would put ticked credentials into the address, but the fetched URLs hold only host,
    // port and path. The credentials travel beside them, and none are sent while unticked.
    EXPECT_EQ(inet1.urls, (QStringList{"http://10.0.0.1:80/cgi-bin/getcurrentepg", "http://10.0.0.2:81/cgi-bin/getPMT"}));
    EXPECT_EQ(inet2.urls, QStringList{"http://10.0.0.2:81/channels/getcurrent"});
    ASSERT_EQ(inet1.sentCredentials.size(), 2u);
    EXPECT_FALSE(inet1.sentCredentials[0].has_value());
    ASSERT_TRUE(inet1.sentCredentials[1].has_value());
    EXPECT_EQ(inet1.sentCredentials[1]->user, "a:b");
    EXPECT_EQ(inet1.sentCredentials[1]->password, "c@d/e");
    ASSERT_TRUE(inet2.sentCredentials[0].has_value());
    EXPECT_EQ(inet2.sentCredentials[0]->password, "c@d/e");
}

TEST(ReceiverClient, FetchTextDecodesUtf8OrElseLatin1AndFetchBytesKeepsTheBytes)
{
    RecordingHttpClient inet;
    ReceiverClient client([] { return ConnectionSettings{"H", "80", false, "", ""}; }, inet, inet);

    // Valid UTF-8 for the umlaut decodes as such. The lone Latin-1 byte is not valid UTF-8, so the
    // text falls back to Latin-1 and reads the same, while FetchBytes returns that byte untouched.
    inet.reply = "Sch\xc3\xb6n";
    EXPECT_EQ(client.FetchText(QStringLiteral("/x")), QStringLiteral("Sch\u00f6n"));
    inet.reply = "Sch\xf6n";
    EXPECT_EQ(client.FetchText(QStringLiteral("/x")), QStringLiteral("Sch\u00f6n"));
    EXPECT_EQ(client.FetchBytes(QStringLiteral("/x")), QByteArray("Sch\xf6n"));
}

TEST(ReceiverClient, FetchesFromAReceiverWithoutAuthentication)
{
    SimulatedReceiver receiver;

    EXPECT_EQ(receiver.client.FetchText(QStringLiteral("/channels/getcurrent"), Inet::Inet2), QStringLiteral("Alpenblick HD"));
    // ReceiverClient alone asks no /web/deviceinfo: the log holds only the page requested.
    EXPECT_EQ(receiver.log(), std::vector<std::string>{"GET /channels/getcurrent -> 200"});
}

TEST(ReceiverClient, AnswersTheReceiversChallengeWithCredentialsHoldingUrlCharacters)
{
    SimulatedReceiver receiver(sim::SimulatorOptions{.auth = sim::BasicAuth{"r@ot/1", "p:w@d/x"}});
    receiver.settings.authTicked = true;
    receiver.settings.user = QStringLiteral("r@ot/1");
    receiver.settings.password = QStringLiteral("p:w@d/x");

    EXPECT_EQ(receiver.client.FetchText(QStringLiteral("/channels/getcurrent")), QStringLiteral("Alpenblick HD"));
    // The first try goes without credentials; the receiver's challenge brings them.
    EXPECT_EQ(receiver.log(), (std::vector<std::string>{"GET /channels/getcurrent -> 401",
                                                        "GET /channels/getcurrent with credentials -> 200"}));
}

// A refusal is a failure that says so, with a hint when the box is unticked; its error page is
// never read as a reply. Other error statuses fail naming them, except for the guide page.
TEST(ReceiverClient, RefusalsAndErrorStatusesAreFailures)
{
    SimulatedReceiver receiver(sim::SimulatorOptions{.auth = sim::BasicAuth{"root", "tarnwick"}});
    // Returns the message of the Failure a request throws, or "no failure" when it returns
    // normally; any other exception passes through.
    const auto failureOf = [&](const std::function<void()>& request) {
        try {
            request();
        } catch (const Failure& failure) {
            return failure.message();
        }
        return QStringLiteral("no failure");
    };
    const auto fetch = [&] { receiver.client.FetchText(QStringLiteral("/channels/getcurrent")); };

    // Box unticked: no credentials at all.
    EXPECT_EQ(failureOf(fetch), QStringLiteral("The receiver at 127.0.0.1 refused the user name or password (HTTP 401): "
                                               "tick \"Http Authentication\" and enter them"));
    // Ticked with a wrong password: no hint, no password.
    receiver.settings.authTicked = true;
    receiver.settings.password = QStringLiteral("wrong");
    // Ticked, the same refusal gives no hint, and the guide fetch that tolerates other statuses
    // still fails on it.
    EXPECT_EQ(failureOf(fetch), QStringLiteral("The receiver at 127.0.0.1 refused the user name or password (HTTP 401)"));
    EXPECT_EQ(failureOf([&] { receiver.client.FetchBytes(kGuidePath, ReceiverClient::ErrorStatus::OnlyRefusalFails); }),
              QStringLiteral("The receiver at 127.0.0.1 refused the user name or password (HTTP 401)"));

    receiver.settings.password = QStringLiteral("tarnwick");
    EXPECT_TRUE(failureOf([&] { receiver.client.FetchText(QStringLiteral("/no/such/page")); })
                    .endsWith(QStringLiteral("/no/such/page failed: the receiver answered HTTP 404")));
    // With OnlyRefusalFails a 404 is no failure, while the default mode fails and names the path
    // and the status.
    EXPECT_EQ(failureOf([&] { receiver.client.FetchBytes(QStringLiteral("/no/such/page"), ReceiverClient::ErrorStatus::OnlyRefusalFails); }),
              QStringLiteral("no failure"));
}

TEST(ReceiverClient, FailedRequestsThrowWithoutThePassword)
{
    SimulatedReceiver receiver;
    receiver.settings.authTicked = true;
    receiver.settings.password = QStringLiteral("tarnwick-secret");
    // The stalled page never answers, so the request fails while a password is set and ticked.
    receiver.simulator.stallPath("/cgi-bin/getcurrentepg");

    try {
        receiver.client.FetchText(QStringLiteral("/cgi-bin/getcurrentepg"));
        FAIL() << "a stalled page must fail";
    } catch (const Failure& failure) {
        EXPECT_TRUE(failure.message().contains(QStringLiteral("/cgi-bin/getcurrentepg"))) << failure.what();
        EXPECT_FALSE(failure.message().contains(QStringLiteral("tarnwick-secret"))) << failure.what();
    }

    // With nothing listening the connection is refused; the message still names host, port and
    // path.
    receiver.settings.port = QStringLiteral("1"); // nothing listens there
    try {
        receiver.client.FetchBytes(QStringLiteral("/cgi-bin/getPMT"));
        FAIL() << "a refused connection must fail";
    } catch (const Failure& failure) {
        EXPECT_TRUE(failure.message().contains(QStringLiteral("127.0.0.1:1/cgi-bin/getPMT"))) << failure.what();
        EXPECT_FALSE(failure.message().contains(QStringLiteral("tarnwick-secret"))) << failure.what();
    }
}

namespace {

// Every log line written while it lives, with the rules it was given in force.
class LogCapture {
public:
    // The handler must convert to a plain QtMessageHandler, so it cannot capture this and reaches
    // the list through the static lines_; only one capture can be alive at a time. Each line gets
    // its category name in front.
    explicit LogCapture(const QString& rules)
    {
        // Set before the handler is installed, so no message arrives without a list to land in.
        lines_ = &lines;
        QLoggingCategory::setFilterRules(rules);
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& line) {
            lines_->append(QLatin1String(context.category) + QLatin1Char(' ') + line);
        });
    }
    ~LogCapture()
    {
        // Puts back the previous handler and the default rules, then forgets the list.
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
        lines_ = nullptr;
    }
    QStringList lines;

private:
    static inline QStringList* lines_ = nullptr;
    QtMessageHandler previous_;
};

class RefusingHttpClient final : public HttpClient {
public:
    // Every request fails, and its message shows the URL through addressForMessage, which gives
    // the logged failure line something to hide.
    QByteArray get(const QString& url, const std::optional<HttpCredentials>&) override
    {
        throw Failure(QStringLiteral("Request to %1 failed: no route").arg(addressForMessage(url)));
    }
};

} // namespace

// The address in the settings itself carries user and password text before an @; every logged URL
// must hide that along with the password from the settings.
TEST(ReceiverClient, RequestsAreLoggedOnlyWhenAskedForAndNeverWithAPassword)
{
    // One password in its box, one typed into the address box itself.
    const ConnectionSettings settings{"root:hunter2@10.0.0.1", "80", true, "root", "tarnwick"};
    RecordingHttpClient answering;
    RefusingHttpClient refusing;

    QStringList quiet;
    {
        // Without rules the default filter applies, and under it these requests write nothing.
        LogCapture log{QString()}; // no rules: the default
        ReceiverClient(([&] { return settings; }), answering, answering).FetchText(QStringLiteral("/cgi-bin/getPMT"));
        quiet = log.lines;
    }
    QStringList told;
    {
        LogCapture log(QStringLiteral("brisklet.*.debug=true"));
        // Here the second client refuses, so the Inet2 request fails and must still log exactly
        // one line.
        ReceiverClient client([&] { return settings; }, answering, refusing);
        client.FetchText(QStringLiteral("/cgi-bin/getPMT"));
        EXPECT_THROW(client.FetchText(QStringLiteral("/cgi-bin/getcurrentepg"), Inet::Inet2), Failure);
        told = log.lines;
    }

    EXPECT_EQ(quiet, QStringList());
    // One line per request. The success line shows *** in place of everything before the @ of the
    // address, and the failure line names the path followed by "failed after".
    ASSERT_EQ(told.size(), 2) << told.join(u'\n').toStdString();
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("brisklet.receiver GET http://***@10.0.0.1:80/cgi-bin/getPMT -> 200 with 5 bytes")))
        << told[0].toStdString();
    EXPECT_TRUE(told[1].contains(QStringLiteral("/cgi-bin/getcurrentepg failed after"))) << told[1].toStdString();
    for (const QString& line : told) {
        EXPECT_FALSE(line.contains(QStringLiteral("hunter2"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("tarnwick"))) << line.toStdString();
    }
}

// The session keeps what the receiver was last known to play, and tells its listeners when that
// changes or the program zaps; a look that finds nothing new tells nothing.
TEST(ReceiverSession, KnownStateFollowsZapsAndLooks)
{
    sim::Simulator simulator(sim::SimulatorOptions{.dialect = sim::Dialect::Enigma2});
    CurlHttpClient inet1(std::chrono::seconds(5));
    CurlHttpClient inet2(std::chrono::seconds(5));
    const ConnectionSettings settings{"127.0.0.1", QString::number(simulator.httpPort()), false, "", ""};
    ReceiverSession session([&] { return settings; }, inet1, inet2);
    QStringList heard;
    QObject::connect(&session, &ReceiverSession::zapped, [&](const QString& reference) { heard.append("zapped " + reference); });
    QObject::connect(&session, &ReceiverSession::stateChanged, [&] { heard.append(QStringLiteral("changed")); });

    // Before the first look the session knows no service and cannot say whether the box is in
    // standby.
    EXPECT_EQ(session.currentService(), QString());
    EXPECT_EQ(session.inStandby(), std::nullopt);
    const QString first = test::look(session).ServiceReference;
    ASSERT_FALSE(first.isEmpty());
    // The second look finds the same state, so it emits nothing.
    test::look(session);
    QString other;
    // Walks the bouquets through blocking wrappers to find a TV service other than the one
    // playing, so there is somewhere to zap to.
    for (const Bouquet& bouquet : test::BlockingReceiver(session.receiver()).Bouquets().items)
        for (const Service& service : test::BlockingReceiver(session.receiver()).Channels(bouquet.reference).items)
            if (other.isEmpty() && service.kind == ServiceKind::Tv && service.reference != first)
                other = service.reference;
    ASSERT_FALSE(other.isEmpty());
    test::zap(session, other);
    // The zap updates the known service by itself, without another look.
    const QString afterZap = session.currentService();
    simulator.state().setStandby(true);
    test::look(session);

    // Trace: the first look gives changed and the second gives nothing; the zap gives zapped then
    // changed, and the standby look gives changed.
    EXPECT_EQ(heard, (QStringList{"changed", "zapped " + other, "changed", "changed"}));
    EXPECT_EQ(afterZap, other);
    EXPECT_EQ(session.inStandby(), std::optional<bool>(true));
}

// Actions run one at a time in the order given: one given while another waits for the receiver
// starts when that one is over, never inside it; giving up the one under way (Escape) drops its
// request, tells it, and the next goes on.
TEST(ReceiverSession, ActionsRunOneAtATimeInTheOrderGivenAndEscapeGivesUpTheOneWaiting)
{
    // The actions below make no HTTP request of their own, so one client is passed for both.
    CurlHttpClient unused;
    ReceiverSession session([] { return ConnectionSettings{}; }, unused, unused);
    QStringList heard;
    QObject::connect(&session, &ReceiverSession::busyChanged, [&](bool busy) { heard.append(busy ? "busy" : "idle"); });
    std::map<QString, std::function<void()>> finish; // the reply each action waits for
    // Its destructor marks the moment the session lets go of an action's request handle.
    struct WatchedRequest final : HttpRequest {
        QStringList* heard;
        QString name;
        ~WatchedRequest() override { heard->append(name + " dropped"); }
    };
    const auto action = [&](const QString& name) {
        // An Action pairs a start function with a handler. The start function is given the
        // callback that ends the action and returns its request handle; the handler is told when
        // the action is given up.
        return ReceiverSession::Action{
            [&heard, &finish, name](std::function<void()> finished) {
                heard.append(name + " starts");
                // Stored so the test decides when the reply arrives; calling it records the end
                // and then reports it to the session.
                finish[name] = [&heard, name, finished] {
                    heard.append(name + " ends");
                    finished();
                };
                auto request = std::make_unique<WatchedRequest>();
                request->heard = &heard;
                request->name = name;
                return std::unique_ptr<HttpRequest>(std::move(request));
            },
            [&heard, name](const Cancelled&) { heard.append(name + " abandoned"); }};
    };

    session.enqueue(action("bouquets"));
    EXPECT_TRUE(session.isBusy());
    QTest::qWait(20);
    session.enqueue(action("channels")); // clicked while the bouquets wait
    session.enqueue(action("zap"));
    QTest::qWait(20);
    // The later actions wait: only the first has started.
    EXPECT_EQ(heard, (QStringList{"busy", "bouquets starts"}));

    finish["bouquets"]();
    // Right after the report only the end is recorded; the handle is dropped and the next action
    // started afterwards, on the event loop.
    EXPECT_EQ(heard.last(), "bouquets ends") << "the next starts from the event loop, not inside the report";
    QTest::qWait(20);
    session.abandonCurrent(); // Escape while the channels wait
    QTest::qWait(20);
    finish["channels"](); // a reply that comes too late changes nothing
    finish["zap"]();
    QTest::qWait(20);

    // Trace: channels' handle is dropped and it hears abandoned, then zap starts. The late
    // channels reply is only recorded, and zap's end drops its handle before the session turns
    // idle.
    EXPECT_EQ(heard, (QStringList{"busy", "bouquets starts", "bouquets ends", "bouquets dropped", "channels starts",
                                  "channels dropped", "channels abandoned", "zap starts", "channels ends", "zap ends",
                                  "zap dropped", "idle"}));
    EXPECT_FALSE(session.isBusy());
}
