// SPDX-License-Identifier: GPL-2.0-or-later
// The simulator as an Enigma2 receiver: its stream per service reference, with credentials when
// asked for, and the executable's options.

#include "sim/Simulator.h"
#include "tests/sim/StreamAnswer.h"

#include <httplib.h>

#include <QProcess>
#include <gtest/gtest.h>

using namespace brisklet::sim;

// Sends raw requests to the stream port and then checks each reply's head, the bytes that follow
// it and the request log, which must list the requests in the order they were sent.
TEST(Enigma2Simulator, StreamsTheNamedServiceAndWantsTheCredentials)
{
    // Port 0 asks for any free port, and streamPort() then reports the one that was bound; the
    // next line dereferences it on the assumption that it is set.
    Simulator simulator(SimulatorOptions{.streamPort = 0, .auth = BasicAuth{"root", "p#ss"}, .dialect = Dialect::Enigma2});
    const int port = *simulator.streamPort();
    const std::string credentials = "Authorization: Basic cm9vdDpwI3Nz\r\n"; // root:p#ss

    // Four requests go out in this order: one with no credentials, one with them, one with a
    // percent-encoded reference and one for an unknown service. The log checked at the end must
    // match this order exactly.
    const std::string refused = streamAnswer(port, "GET /1:0:1:2B66:3F9:1:C00000:0:0:0: HTTP/1.1\r\n\r\n");
    const std::string served = streamAnswer(port, "GET /1:0:1:2B66:3F9:1:C00000:0:0:0: HTTP/1.1\r\n" + credentials + "\r\n");
    // Every colon of the reference is percent-encoded here, and the service must still be served,
    // so the path is decoded before the lookup.
    const std::string encoded = streamAnswer(port, "GET /1%3A0%3A1%3A6DCA%3A44D%3A1%3AC00000%3A0%3A0%3A0%3A HTTP/1.1\r\n" + credentials + "\r\n");
    // The simulator holds no service with this reference, so the connection closes without a
    // single reply byte and the log records it as closed.
    const std::string unknown = streamAnswer(port, "GET /1:0:1:FFFF:1:1:C00000:0:0:0: HTTP/1.1\r\n" + credentials + "\r\n");

    // rfind from position 0 only tests for a prefix, so the status line must open the reply. The
    // status is HTTP/1.0 even though the request was HTTP/1.1.
    EXPECT_EQ(refused.rfind("HTTP/1.0 401", 0), 0u) << refused;
    EXPECT_NE(refused.find("WWW-Authenticate: Basic realm=\"streamserver\""), std::string::npos);
    EXPECT_EQ(served.rfind("HTTP/1.0 200 OK", 0), 0u);
    // 'G' is the transport stream sync byte 0x47, so a packet must begin right after the blank
    // line that ends the head.
    EXPECT_NE(served.find("\r\n\r\nG"), std::string::npos) << "no transport stream packet follows the head";
    EXPECT_EQ(encoded.rfind("HTTP/1.0 200 OK", 0), 0u);
    EXPECT_TRUE(unknown.empty()) << unknown;
    // The log keeps each target exactly as sent, encoded or not, and notes whether credentials
    // came with it.
    const std::vector<std::string> log = simulator.requestLog();
    EXPECT_EQ(log, (std::vector<std::string>{
                       "STREAM GET /1:0:1:2B66:3F9:1:C00000:0:0:0: -> 401",
                       "STREAM GET /1:0:1:2B66:3F9:1:C00000:0:0:0: with credentials -> served",
                       "STREAM GET /1%3A0%3A1%3A6DCA%3A44D%3A1%3AC00000%3A0%3A0%3A0%3A with credentials -> served",
                       "STREAM GET /1:0:1:FFFF:1:1:C00000:0:0:0: with credentials -> closed",
                   }));
}

// Runs the built executable twice. With --protected alone it must exit with code 2 and name
// --dialect on standard error. With the dialect given it must start and guard its web pages.
TEST(Enigma2Simulator, ExecutableTakesTheDialectAndRefusesProtectionWithoutIt)
{
    QProcess wrong;
    wrong.start(QStringLiteral(BRISKLET_TEST_BUILD_DIR "/brisklet-receiver-sim"), {QStringLiteral("--protected")});
    // The first run should exit at once; the ten-second bound makes a process that keeps running
    // fail the test instead of hanging it.
    ASSERT_TRUE(wrong.waitForFinished(10'000));
    EXPECT_EQ(wrong.exitCode(), 2);
    EXPECT_TRUE(wrong.readAllStandardError().contains("--dialect"));

    QProcess enigma2;
    // --no-stream keeps the stream server off, so only the web port matters here.
    enigma2.start(QStringLiteral(BRISKLET_TEST_BUILD_DIR "/brisklet-receiver-sim"),
                  {QStringLiteral("--dialect"), QStringLiteral("enigma2"), QStringLiteral("--no-stream"), QStringLiteral("--protected")});
    ASSERT_TRUE(enigma2.waitForReadyRead(10'000));
    const QString line = QString::fromUtf8(enigma2.readLine());
    EXPECT_TRUE(line.contains(QLatin1String("(Enigma2)"))) << line.toStdString();
    // The port is taken after the second colon, up to the next space. For a line shaped like
    // "a:b:8080 (Enigma2)" this gives 8080. toInt yields 0 if the line has a different shape.
    const int port = line.section(QLatin1Char(':'), 2).section(QLatin1Char(' '), 0, 0).toInt();
    httplib::Client client("127.0.0.1", port);
    // Under --protected, a page without a session id is refused with 412. With a session id,
    // powerstate rejects GET with 405 and Allow: POST, and accepts the same target by POST.
    const auto noSession = client.Get("/web/getcurrent");
    const auto get = client.Get("/web/powerstate?newstate=5&sessionid=7c9e6679-7425-40de-944b-e07fc1f90ae7");
    const auto post = client.Post("/web/powerstate?newstate=5&sessionid=7c9e6679-7425-40de-944b-e07fc1f90ae7");
    // A Result is empty when the connection fails, so every reply is checked before it is
    // dereferenced.
    ASSERT_TRUE(noSession && get && post);
    EXPECT_EQ(noSession->status, 412);
    EXPECT_EQ(get->status, 405);
    EXPECT_EQ(get->get_header_value("Allow"), "POST");
    EXPECT_EQ(post->status, 200);
    EXPECT_NE(post->body.find("true"), std::string::npos) << post->body;
    // The process runs until it is terminated; the wait lets it exit before the QProcess is
    // destroyed.
    enigma2.terminate();
    enigma2.waitForFinished(5'000);
}

// The helper turns any non-200 answer into the text "(status N)", with 0 when no reply came. That
// lets bodies and failed statuses be compared the same way.
TEST(Enigma2Simulator, RepliesCarryTheRealShapesQuirksIncluded)
{
    Simulator simulator(SimulatorOptions{.dialect = Dialect::Enigma2});
    httplib::Client client("127.0.0.1", simulator.httpPort());
    const auto body = [&](const std::string& target) {
        const auto reply = client.Get(target);
        return reply && reply->status == 200 ? reply->body : "(status " + std::to_string(reply ? reply->status : 0) + ")";
    };
    // This is the shared front of the percent-encoded bouquet references; each caller appends the
    // last digit of the file name and the rest of the query.
    const std::string bouquet = "1%3A7%3A1%3A0%3A0%3A0%3A0%3A0%3A0%3A0%3AFROM%20BOUQUET%20%22userbouquet.33fc";

    const std::string favourites = body("/web/getservices?sRef=" + bouquet + "5.tv%22%20ORDER%20BY%20bouquet");
    const std::string regional = body("/web/getservices?sRef=" + bouquet + "6.tv%22%20ORDER%20BY%20bouquet");
    // The default flavour, current OpenWebif, leaves hidden entries out.
    EXPECT_EQ(favourites.find("<e2servicereference>1:512:"), std::string::npos);
    // The service name must come back with the escaped bytes around Alpenblick kept exactly as
    // written here, not stripped.
    EXPECT_NE(favourites.find("<e2servicename>\xc2\x86" "Alpenblick\xc2\x87 HD</e2servicename>"), std::string::npos);
    EXPECT_NE(regional.find("<e2servicereference>1:64:1:0:0:0:0:0:0:0::Norden</e2servicereference>"), std::string::npos);
    EXPECT_NE(regional.find("<e2servicereference>1:320:2:0:0:0:0:0:0:0::Sueden</e2servicereference>"), std::string::npos);
    // With no sRef, the bouquet list is returned, and the quotes inside its references are written
    // as &quot; entities.
    EXPECT_NE(body("/web/getservices").find("FROM BOUQUET &quot;userbouquet.33fc7.tv&quot; ORDER BY bouquet"), std::string::npos);
    // These sRef values are sent unencoded. A service without guide data still answers 200, with
    // an N/A title rather than an error.
    EXPECT_NE(body("/web/epgservicenow?sRef=1:0:1:6DCA:44D:1:C00000:0:0:0:").find("Then: 20:30 Bergwetter"), std::string::npos);
    EXPECT_NE(body("/web/epgservicenow?sRef=1:0:1:3332:3FB:1:C00000:0:0:0:").find("<e2eventtitle>N/A</e2eventtitle>"),
              std::string::npos);

    // Standby is set directly on the shared state, not through a page, and the pages that follow
    // see it at once.
    simulator.state().setStandby(true);
    const std::string asleep = body("/web/getcurrent");
    // In standby the current-service reply keeps all its fields, but they are empty or zero.
    EXPECT_NE(asleep.find("<e2servicereference></e2servicereference>"), std::string::npos);
    EXPECT_NE(asleep.find("<e2pmtpid>0</e2pmtpid>"), std::string::npos) << asleep;
    EXPECT_NE(asleep.find("<e2vpid>0</e2vpid>"), std::string::npos);
    // The newline and tab around true inside the tag are part of the reply and must match byte for
    // byte.
    EXPECT_NE(body("/web/powerstate").find("<e2instandby>\ntrue\t</e2instandby>"), std::string::npos);
    EXPECT_EQ(body("/web/getaudiotracks").find("<e2audiotrack>"), std::string::npos);
    // The cgi-bin path gives 404 rather than an empty 200 body, so the Enigma2 dialect serves none
    // of those routes.
    EXPECT_EQ(body("/cgi-bin/getServices?ref=4097:7:0:6:0:0:0:0:0:0:"), "(status 404)"); // no Enigma1 pages
}
