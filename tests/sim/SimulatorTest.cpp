// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/HtmlText.h"
#include "sim/Simulator.h"

#include <httplib.h>

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace brisklet;
using namespace brisklet::sim;

namespace {

// Each call opens a fresh client on the loopback address and the simulator's HTTP port. An empty
// Result means the connection failed, so tests that dereference it directly rely on the simulator
// already listening.
httplib::Result get(const Simulator& simulator, const char* target, const httplib::Headers& headers = {})
{
    httplib::Client client("127.0.0.1", simulator.httpPort());
    return client.Get(target, headers);
}

// Dereferences the result without a check, so it is only used on replies known to exist. The body
// goes through htmlInnerText, so the assertions compare the visible text of a page rather than its
// markup.
QString rendered(const httplib::Result& result)
{
    return htmlInnerText(QString::fromStdString(result->body));
}

} // namespace

TEST(Simulator, GuidePageShowsTheCurrentEventOrRendersAsNoEntry)
{
    Simulator simulator;

    auto guide = get(simulator, "/cgi-bin/getcurrentepg");
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->status, 200);
    // The default channel's guide is its name, a blank line, then one line per event with its
    // start time.
    EXPECT_EQ(rendered(guide), QStringLiteral("Alpenblick HD\n\n20:15 Tagesschau\n20:30 Bergwetter"));

    // A channel without guide data, then standby: a full page whose rendered text is the no-entry sentence.
    ASSERT_TRUE(simulator.state().zapTo("1:0:1:3332:3fb:1:c00000:0:0:0:"));
    auto noEntry = get(simulator, "/cgi-bin/getcurrentepg");
    ASSERT_TRUE(noEntry);
    // Even with no guide data the reply is a whole HTML page, not a bare sentence; only its
    // rendered text is the no-entry message.
    EXPECT_NE(noEntry->body.find("<html>"), std::string::npos);
    EXPECT_EQ(rendered(noEntry), QStringLiteral("No EPG available"));

    simulator.state().setStandby(true);
    // Standby takes the same path as a channel without data, giving the same rendered sentence.
    EXPECT_EQ(rendered(get(simulator, "/cgi-bin/getcurrentepg")), QStringLiteral("No EPG available"));
}

TEST(Simulator, CurrentChannelIsTheNameOrMinusOneInStandbyWithoutLineEnd)
{
    Simulator simulator;

    // Compared byte for byte, so any trailing newline would fail this check.
    EXPECT_EQ(get(simulator, "/channels/getcurrent")->body, "Alpenblick HD");
    simulator.state().setStandby(true);
    EXPECT_EQ(get(simulator, "/channels/getcurrent")->body, "-1");
}

TEST(Simulator, AdminCommandsSwitchThePowerStateAndAnswerWithAPage)
{
    Simulator simulator;

    auto standby = get(simulator, "/cgi-bin/admin?command=standby");
    EXPECT_TRUE(simulator.state().inStandby());
    EXPECT_EQ(standby->status, 200);
    EXPECT_EQ(rendered(standby), QStringLiteral("Receiver is going to standby."));

    auto wakeup = get(simulator, "/cgi-bin/admin?command=wakeup");
    EXPECT_FALSE(simulator.state().inStandby());
    EXPECT_EQ(rendered(wakeup), QStringLiteral("Receiver woke up."));

    get(simulator, "/cgi-bin/admin?command=reboot");
    // This starts from the awake state left by wakeup, so it only shows that reboot does not leave
    // the receiver in standby.
    EXPECT_FALSE(simulator.state().inStandby());
}

TEST(Simulator, RawRepliesReplaceTheGeneratedOnesUntilCleared)
{
    Simulator simulator;
    // An empty string is still an override: the guide page is replaced by an empty body, not
    // regenerated.
    simulator.state().setGuideReply("");
    simulator.state().setChannelReply("-1\n");
    simulator.state().setProgramMapReply("PMT(0001)");

    // Each raw reply is served verbatim in place of the generated page for its path.
    EXPECT_EQ(get(simulator, "/cgi-bin/getcurrentepg")->body, "");
    EXPECT_EQ(get(simulator, "/channels/getcurrent")->body, "-1\n");
    EXPECT_EQ(get(simulator, "/cgi-bin/getPMT")->body, "PMT(0001)");

    // Passing nullopt removes the override, so the generated reply comes back. The guide override
    // is left in place because only these two are checked again.
    simulator.state().setChannelReply(std::nullopt);
    simulator.state().setProgramMapReply(std::nullopt);
    EXPECT_EQ(get(simulator, "/channels/getcurrent")->body, "Alpenblick HD");
    // rfind with start position 0 can only match at the beginning, which makes it a prefix test.
    EXPECT_EQ(get(simulator, "/cgi-bin/getPMT")->body.rfind("result=+okPMT(0064)", 0), 0u);
}

TEST(Simulator, AuthenticationAnswers401WithBasicChallengeAndErrorPage)
{
    Simulator simulator(SimulatorOptions{.auth = BasicAuth{"root", "tarnwick"}});

    auto anonymous = get(simulator, "/channels/getcurrent");
    ASSERT_TRUE(anonymous);
    EXPECT_EQ(anonymous->status, 401);
    // The realm in the challenge is fixed, and a body without the channel name shows the error
    // page leaks no receiver data.
    EXPECT_EQ(anonymous->get_header_value("WWW-Authenticate"), "Basic realm=\"dreambox\"");
    EXPECT_NE(anonymous->body.find("<html>"), std::string::npos);
    EXPECT_EQ(anonymous->body.find("Alpenblick"), std::string::npos);

    httplib::Headers wrong{httplib::make_basic_authentication_header("root", "wrong")};
    EXPECT_EQ(get(simulator, "/channels/getcurrent", wrong)->status, 401);

    httplib::Headers right{httplib::make_basic_authentication_header("root", "tarnwick")};
    auto allowed = get(simulator, "/channels/getcurrent", right);
    EXPECT_EQ(allowed->status, 200);
    EXPECT_EQ(allowed->body, "Alpenblick HD");

    // "with credentials" marks any request that carried an Authorization header, whether or not it
    // was accepted, so the wrong and right passwords log alike apart from the status.
    EXPECT_EQ(simulator.requestLog(), (std::vector<std::string>{
                                          "GET /channels/getcurrent -> 401",
                                          "GET /channels/getcurrent with credentials -> 401",
                                          "GET /channels/getcurrent with credentials -> 200",
                                      }));
}

TEST(Simulator, LogsEveryRequestWithItsTargetAsSent)
{
    std::vector<std::string> echoed;
    // The callback gets each log line as it is recorded, so the echoed list must match requestLog
    // entry for entry.
    Simulator simulator(SimulatorOptions{.onRequest = [&](const std::string& line) { echoed.push_back(line); }});

    get(simulator, "/cgi-bin/admin?command=wakeup");
    get(simulator, "/no/such/page");

    // Unknown paths are still logged, with their 404 status, and the query string stays in the
    // logged target.
    const std::vector<std::string> expected{"GET /cgi-bin/admin?command=wakeup -> 200", "GET /no/such/page -> 404"};
    EXPECT_EQ(simulator.requestLog(), expected);
    EXPECT_EQ(echoed, expected);
    simulator.clearRequestLog();
    EXPECT_TRUE(simulator.requestLog().empty());
}

TEST(Simulator, ServesEveryPageTheProgramAsksFor)
{
    Simulator simulator;
    httplib::Client client("127.0.0.1", simulator.httpPort());
    client.set_url_encode(false); // references travel as they stand

    EXPECT_EQ(client.Get("/cgi-bin/getServices?ref=4097:7:0:6:0:0:0:0:0:0:")->status, 200);
    // A successful zap answers 204 with no body, and the state change is visible right after the
    // reply.
    EXPECT_EQ(client.Get("/cgi-bin/zapTo?path=1:0:1:3332:3fb:1:c00000:0:0:0:")->status, 204);
    EXPECT_EQ(simulator.state().currentChannel()->name, "Testbild");
    EXPECT_EQ(client.Get("/cgi-bin/getPMT")->body.rfind("result=+okPMT", 0), 0u);
    EXPECT_EQ(simulator.requestLog().size(), 3u);
}

TEST(Simulator, TakenPortIsReportedAsAnError)
{
    Simulator first;
    // The first simulator still holds its port, so binding the same one again must fail with
    // runtime_error rather than share it.
    EXPECT_THROW(Simulator(SimulatorOptions{.httpPort = first.httpPort()}), std::runtime_error);
}

TEST(SimulatorExecutable, PrintsItsPortThenEveryRequest)
{
    QProcess process;
    // BRISKLET_TEST_BUILD_DIR is supplied at build time and locates the simulator executable next
    // to the tests.
    process.setProgram(QStringLiteral(BRISKLET_TEST_BUILD_DIR) + QStringLiteral("/brisklet-receiver-sim"));
    process.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--no-stream")});
    process.start();
    ASSERT_TRUE(process.waitForStarted(5000)) << process.errorString().toStdString();

    ASSERT_TRUE(process.waitForReadyRead(5000));
    const QString banner = QString::fromUtf8(process.readLine());
    // Port 0 lets the program pick a free port, so the real one is read from the first line it
    // prints.
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("http://127\\.0\\.0\\.1:(\\d+)")).match(banner);
    ASSERT_TRUE(match.hasMatch()) << banner.toStdString();

    httplib::Client client("127.0.0.1", match.captured(1).toInt());
    auto reply = client.Get("/channels/getcurrent");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, "Alpenblick HD");

    // Waits until a whole line is buffered or five seconds pass with no new output. The request
    // log line may arrive after the HTTP reply has already been read.
    while (!process.canReadLine() && process.waitForReadyRead(5000)) {
    }
    EXPECT_EQ(QString::fromUtf8(process.readLine()), QStringLiteral("GET /channels/getcurrent -> 200\n"));

    process.terminate();
    ASSERT_TRUE(process.waitForFinished(5000));
    // On Unix, terminate sends a termination signal. A normal exit with code 0 means the program
    // handles it and shuts down on its own.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

TEST(Simulator, StreamingPortIsOptionalAndLogsItsRequests)
{
    // Without a streamPort option no streaming server is started at all.
    EXPECT_EQ(Simulator().streamPort(), std::nullopt);

    Simulator simulator(SimulatorOptions{.streamPort = 0});
    ASSERT_TRUE(simulator.streamPort());
    httplib::Client client("127.0.0.1", *simulator.streamPort());
    client.set_url_encode(false); // the player sends the commas as they are
    std::string firstBytes;
    // Returning false from the content receiver stops the download after the first chunk. Without
    // that, Get would never return.
    client.Get("/0,0064,00ff,0100,0101,00ff", [&](const char* data, size_t length) {
        firstBytes.assign(data, length);
        return false; // the stream never ends; a first piece is enough
    });

    EXPECT_FALSE(firstBytes.empty());
    // Stream requests go into the same log as HTTP ones, with a STREAM prefix and "served" in
    // place of a status.
    EXPECT_EQ(simulator.requestLog(), std::vector<std::string>{"STREAM GET /0,0064,00ff,0100,0101,00ff -> served"});
}
