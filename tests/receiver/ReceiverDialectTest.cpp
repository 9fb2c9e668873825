// SPDX-License-Identifier: GPL-2.0-or-later
// The receiver's interface is asked once per address, port and credentials; Enigma1 receivers
// then get exactly the program's own requests, Enigma2 receivers their /web/ requests, with the
// replies handed back as the same texts.

#include "platform/Failure.h"
#include "receiver/Receiver.h"
#include "receiver/Epg.h"
#include "receiver/ServiceList.h"
#include "stream/ProgramMap.h"
#include "tests/receiver/SimulatedReceiver.h"
#include "tests/support/BlockingReceiver.h"
#include "tests/support/QtPrinters.h"

#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace brisklet;
using brisklet::test::SimulatedReceiver;
using brisklet::test::BlockingReceiver;
using brisklet::test::runEpg;

namespace {

// Checks how Receiver settles which interface a box speaks and then shapes each operation for it.
// Detection asks /web/deviceinfo: a device description with 200 means Enigma2 and other answers
// mean Enigma1. A 412 fetches /web/session and asks again with its id, a refusal fails, and no
// answer means Enigma1 until the next try. A conclusion is kept until address, port or credentials
// change, and Enigma2 requests refused with 405 are posted once. ScriptedHttpClient answers from
// canned replies and records each request, so tests compare exact sequences; SimulatedReceiver
// tests compare the simulator's log instead.
const char* const kDeviceInfo = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<e2deviceinfo>\n"
                                "\t<e2webifversion>OWIF 1.5.2</e2webifversion>\n</e2deviceinfo>\n";
// The page unknown paths get, also used as a reply that is neither a device description nor XML.
const char* const kHtml404 = "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n<html><head><title>404 Not Found</title>"
                             "</head><body><h1>Not Found</h1></body></html>\n";

// Answers by path (query included) with a status and a body; notes every request.
class ScriptedHttpClient final : public HttpClient {
public:
    QByteArray get(const QString& url, const std::optional<HttpCredentials>& credentials) override
    {
        // get drops the status that send returns.
        return send(HttpMethod::Get, url, credentials).body;
    }
    HttpReply send(HttpMethod method, const QString& url, const std::optional<HttpCredentials>&) override
    {
        const QUrl parsed(url);
        // Requests are keyed by path plus encoded query, ignoring host, port and credentials, so
        // keys keep percent escapes as the zap key further down does.
        const QString target = parsed.path() + (parsed.hasQuery() ? QLatin1Char('?') + parsed.query(QUrl::FullyEncoded) : QString());
        // Recorded before any failure or reply is chosen, so failing and cancelled requests appear
        // in asked too.
        asked.append((method == HttpMethod::Post ? QStringLiteral("POST ") : QStringLiteral("GET ")) + target);
        // Runs before the reply is chosen, so a test can act while a request is under way.
        if (onAsk)
            onAsk();
        // failing is checked before cancelling, and both before replies.
        if (failing.contains(target))
            throw Failure(QStringLiteral("Request to %1 failed: connection refused").arg(url));
        if (cancelling.contains(target))
            throw Cancelled(QStringLiteral("Request to %1 failed: cancelled").arg(url));
        const auto reply = replies.find(target);
        // An unscripted path gets a 404 HTML page, which detection takes for Enigma1.
        return reply == replies.end() ? HttpReply{404, kHtml404} : reply->second;
    }

    std::map<QString, HttpReply> replies;
    QStringList failing;
    QStringList cancelling; // as if the user pressed Escape while waiting
    QStringList asked;
    std::function<void()> onAsk; // runs as each request is sent
};

std::vector<std::string> withoutDetection(std::vector<std::string> log)
{
    // Drops every detection line, including credentialed and session-carrying ones, so only the
    // operations' own requests are compared.
    std::erase_if(log, [](const std::string& line) { return line.rfind("GET /web/deviceinfo", 0) == 0; });
    return log;
}

} // namespace

TEST(ReceiverDialect, Enigma1ReceiverIsAskedOnceThenGetsExactlyItsOwnRequests)
{
    SimulatedReceiver receiver;

    EXPECT_EQ(receiver.api.dialect(), Dialect::Enigma1);
    receiver.api.Bouquets();
    receiver.api.Zap(QStringLiteral("1:0:1:2b66:3f9:1:c00000:0:0:0:"));
    receiver.api.GuideText();
    receiver.api.Standby();
    receiver.api.ChannelAnswer();
    receiver.api.Wakeup();
    const ProgramMap program = receiver.api.currentProgram();

    // One detection, then each call's Enigma1 path. currentProgram reads getPMT and fills in PIDs
    // only, so it reports ByPids with no service reference.
    EXPECT_EQ(receiver.log(), (std::vector<std::string>{
                                  "GET /web/deviceinfo -> 404",
                                  "GET /cgi-bin/getServices?ref=4097:7:0:6:0:0:0:0:0:0: -> 200",
                                  "GET /cgi-bin/zapTo?path=1:0:1:2b66:3f9:1:c00000:0:0:0: -> 204",
                                  "GET /cgi-bin/getcurrentepg -> 200",
                                  "GET /cgi-bin/admin?command=standby -> 200",
                                  "GET /channels/getcurrent -> 200",
                                  "GET /cgi-bin/admin?command=wakeup -> 200",
                                  "GET /cgi-bin/getPMT -> 200",
                              }));
    EXPECT_EQ(program.PmtPid, QStringLiteral("0066"));
    EXPECT_EQ(program.State, Playback::ByPids);
    EXPECT_TRUE(program.ServiceReference.isEmpty());
}

TEST(ReceiverDialect, AnswerIsKeptUntilAddressPortOrCredentialsChange)
{
    // The box demands credentials and the settings are ticked, so detections show up as
    // credentialed lines.
    SimulatedReceiver receiver(sim::SimulatorOptions{.auth = sim::BasicAuth{"root", "tarnwick"}});
    receiver.settings.authTicked = true;
    const auto detections = [&] {
        const std::vector<std::string> log = receiver.log();
        // Counts only credentialed detections the box accepted.
        return std::count(log.begin(), log.end(), std::string("GET /web/deviceinfo with credentials -> 404"));
    };

    receiver.api.Wakeup();
    receiver.api.Standby();
    EXPECT_EQ(detections(), 1);
    receiver.settings.password = QStringLiteral("other");
    // The settings are read only when a request goes out, so a change undone before then is never
    // seen and nothing is asked.
    receiver.settings.password = QStringLiteral("tarnwick"); // changed back before any request
    receiver.api.Wakeup();
    EXPECT_EQ(detections(), 1);

    // A refused detection logs 401, not the counted 404. Each move back to accepted credentials is
    // a change again, so detection reruns and the count goes to 2 and then 3.
    receiver.settings.user = QStringLiteral("admin"); // refused, and asked again
    EXPECT_THROW(receiver.api.Wakeup(), Failure);
    receiver.settings.user = QStringLiteral("root");
    receiver.api.Wakeup();
    EXPECT_EQ(detections(), 2);
    receiver.settings.authTicked = false;
    EXPECT_THROW(receiver.api.Wakeup(), Failure);
    receiver.settings.authTicked = true;
    receiver.api.Wakeup();
    EXPECT_EQ(detections(), 3);

    // Unticked, user name and password play no part.
    receiver.simulator.clearRequestLog();
    receiver.settings.authTicked = false;
    EXPECT_THROW(receiver.api.Wakeup(), Failure);
    receiver.settings.user = QStringLiteral("someone");
    EXPECT_THROW(receiver.api.Wakeup(), Failure);
    receiver.settings.address = QStringLiteral("localhost");
    EXPECT_THROW(receiver.api.Wakeup(), Failure);
    // Trace: unticking after the ticked run asks again, giving one 401. A new user changes nothing
    // while unticked, so the kept refusal answers. A new address asks again, giving the second
    // 401.
    const std::vector<std::string> log = receiver.log();
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string("GET /web/deviceinfo -> 401")), 2);
}

TEST(ReceiverDialect, DetectionByTheReplyAlone)
{
    struct Case {
        const char* name;
        HttpReply deviceInfo;
        Dialect dialect;
    };
    // Only a 200 carrying a device description counts as Enigma2; a 200 HTML page, or a 404 with
    // or without a body, gives Enigma1.
    const Case cases[] = {
        {"device_description", {200, kDeviceInfo}, Dialect::Enigma2},
        {"html_404_page", {404, kHtml404}, Dialect::Enigma1},
        {"empty_404", {404, {}}, Dialect::Enigma1},
        {"html_page_with_200", {200, "<html><body>Enigma web interface</body></html>"}, Dialect::Enigma1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHttpClient inet;
        inet.replies[QStringLiteral("/web/deviceinfo")] = c.deviceInfo;
        ReceiverClient client([] { return ConnectionSettings{"H", "80", false, "", ""}; }, inet, inet);
        Receiver asyncReceiver(client);
        BlockingReceiver receiver(asyncReceiver);
        EXPECT_EQ(receiver.dialect(), c.dialect);
        // Asked twice, answered from one request.
        EXPECT_EQ(receiver.dialect(), c.dialect);
        EXPECT_EQ(inet.asked, QStringList{"GET /web/deviceinfo"});
    }
}

// A refusal decides nothing: the action fails with it, and the interface is asked again once
// the credentials change, never with the ones refused.
TEST(ReceiverDialect, RefusalAtDetectionFailsAndIsAskedAgainWithNewCredentials)
{
    // 401 and 403 are treated alike as refusals.
    for (const long status : {401L, 403L}) {
        ScriptedHttpClient inet;
        inet.replies[QStringLiteral("/web/deviceinfo")] = {status, "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n<html>"};
        // Unticked with a user and password set, so the refusal brings the hint.
        ConnectionSettings settings{"H", "80", false, "root", "wrong"};
        ReceiverClient client([&settings] { return settings; }, inet, inet);
        Receiver asyncReceiver(client);
        BlockingReceiver receiver(asyncReceiver);

        try {
            receiver.Bouquets();
            // ADD_FAILURE lets the loop go on to the next status, where FAIL would end the test.
            ADD_FAILURE() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.message(), QStringLiteral("The receiver at H refused the user name or password (HTTP %1): "
                                                        "tick \"Http Authentication\" and enter them").arg(status));
        }
        // The kept refusal fails Wakeup too, without a second detection or any command.
        EXPECT_THROW(receiver.Wakeup(), Failure);
        EXPECT_EQ(inet.asked, QStringList{"GET /web/deviceinfo"}) << "nothing listed, nothing sent with refused credentials";

        // Ticking changes the credentials, so the next question asks the interface again.
        settings.authTicked = true;
        inet.replies[QStringLiteral("/web/deviceinfo")] = {200, kDeviceInfo};
        EXPECT_EQ(receiver.dialect(), Dialect::Enigma2);
        EXPECT_EQ(inet.asked, (QStringList{"GET /web/deviceinfo", "GET /web/deviceinfo"}));
    }
}

TEST(ReceiverDialect, DetectionWithoutAnswerIsEnigma1ForNowAndAskedAgain)
{
    ScriptedHttpClient inet;
    inet.failing = QStringList{QStringLiteral("/web/deviceinfo")};
    // The wakeup path answers for Enigma1 and the power state request for Enigma2, so either
    // routing succeeds.
    inet.replies[QStringLiteral("/cgi-bin/admin?command=wakeup")] = {200, "woke"};
    inet.replies[QStringLiteral("/web/deviceinfo")] = {200, kDeviceInfo};
    inet.replies[QStringLiteral("/web/powerstate?newstate=4")] = {200, "<e2powerstate><e2instandby>false</e2instandby></e2powerstate>"};
    ReceiverClient client([] { return ConnectionSettings{"H", "80", false, "", ""}; }, inet, inet);
    Receiver asyncReceiver(client);
    BlockingReceiver receiver(asyncReceiver);

    // The failing detection gives Enigma1 for now, so the Enigma1 wakeup path goes out. The next
    // call asks again, finds Enigma2 and uses its power state request.
    receiver.Wakeup(); // the receiver was off a moment ago
    inet.failing.clear();
    receiver.Wakeup();

    EXPECT_EQ(inet.asked, (QStringList{"GET /web/deviceinfo", "GET /cgi-bin/admin?command=wakeup", "GET /web/deviceinfo",
                                       "GET /web/powerstate?newstate=4"}));
}

TEST(ReceiverDialect, CancelledDetectionGivesUpTheWholeAction)
{
    ScriptedHttpClient inet;
    inet.cancelling = QStringList{QStringLiteral("/web/deviceinfo")};
    ReceiverClient client([] { return ConnectionSettings{"H", "80", false, "", ""}; }, inet, inet);
    Receiver asyncReceiver(client);
    BlockingReceiver receiver(asyncReceiver);

    // A cancelled detection surfaces as Cancelled and the command is never sent.
    EXPECT_THROW(receiver.Wakeup(), Cancelled);
    EXPECT_EQ(inet.asked, QStringList{"GET /web/deviceinfo"}) << "no second wait after Escape";
}

// Detection answers from the event loop, never from within the call; asked again, it keeps what
// it concluded and asks nothing, or (no answer, a refusal kept) answers as before.
TEST(ReceiverDialect, DetectionAnswersFromTheEventLoopAndKeepsWhatItConcluded)
{
    struct Case {
        const char* name;
        std::map<QString, HttpReply> replies;
        QStringList failing;
        QStringList cancelling;
        QStringList answers; // of the first and the second question
        QStringList asked;   // by both
    };
    const QString deviceInfo = QStringLiteral("/web/deviceinfo");
    const QString session = QStringLiteral("/web/session");
    const HttpReply sessionId{200, "<e2sessionid>abc</e2sessionid>"};
    const auto refused = [](long status) {
        return QStringLiteral("failure: The receiver at H refused the user name or password (HTTP %1): "
                              "tick \"Http Authentication\" and enter them").arg(status);
    };
    const QString cancelled = QStringLiteral("cancelled: Request to http://H:80/web/deviceinfo failed: cancelled");
    // Without a usable session the box said nothing: Enigma1 for now, asked again next time.
    const QStringList askedTwice{"GET /web/deviceinfo", "GET /web/session", "GET /web/deviceinfo", "GET /web/session"};
    // Trace of the session case: the 412 fetches /web/session, and its id abc goes on the second
    // device info request, whose 200 description gives Enigma2, kept for round two. A refusal is
    // kept too. No answer, a cancellation or an unusable session leaves nothing kept, so round two
    // repeats every request.
    const Case cases[] = {
        {"enigma2", {{deviceInfo, {200, kDeviceInfo}}}, {}, {}, {"Enigma2", "Enigma2"}, {"GET /web/deviceinfo"}},
        {"enigma1", {}, {}, {}, {"Enigma1", "Enigma1"}, {"GET /web/deviceinfo"}},
        {"refused", {{deviceInfo, {401, kHtml404}}}, {}, {}, {refused(401), refused(401)}, {"GET /web/deviceinfo"}},
        {"no_answer", {}, {deviceInfo}, {}, {"Enigma1", "Enigma1"}, {"GET /web/deviceinfo", "GET /web/deviceinfo"}},
        {"cancelled", {}, {}, {deviceInfo}, {cancelled, cancelled}, {"GET /web/deviceinfo", "GET /web/deviceinfo"}},
        {"session", {{deviceInfo, {412, {}}}, {session, sessionId}, {deviceInfo + "?sessionid=abc", {200, kDeviceInfo}}}, {}, {},
         {"Enigma2", "Enigma2"}, {"GET /web/deviceinfo", "GET /web/session", "GET /web/deviceinfo?sessionid=abc"}},
        {"session_refused", {{deviceInfo, {412, {}}}, {session, {403, {}}}}, {}, {}, {refused(403), refused(403)},
         {"GET /web/deviceinfo", "GET /web/session"}},
        {"session_unreadable", {{deviceInfo, {412, {}}}, {session, {200, "<html>"}}}, {}, {}, {"Enigma1", "Enigma1"}, askedTwice},
        {"session_without_answer", {{deviceInfo, {412, {}}}}, {session}, {}, {"Enigma1", "Enigma1"}, askedTwice},
    };
    // Cancelled is caught first so a cancellation gets its own label; any other exception escapes
    // the test.
    const auto answerText = [](std::optional<Dialect> dialect, std::exception_ptr failure) -> QString {
        try {
            if (failure)
                std::rethrow_exception(failure);
            return QString(*dialect == Dialect::Enigma2 ? "Enigma2" : "Enigma1");
        } catch (const Cancelled& cancelled) {
            return QStringLiteral("cancelled: ") + cancelled.message();
        } catch (const Failure& failed) {
            return QStringLiteral("failure: ") + failed.message();
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHttpClient inet;
        inet.replies = c.replies;
        inet.failing = c.failing;
        inet.cancelling = c.cancelling;
        ReceiverClient client([] { return ConnectionSettings{"H", "80", false, "", ""}; }, inet, inet);
        Receiver receiver(client);

        QStringList answers;
        for (int round = 0; round < 2; ++round) {
            std::optional<QString> answered;
            // The handle is held for the whole round; dropping it ends detection, as the next test
            // shows.
            const auto request = receiver.startDialect([&](std::optional<Dialect> dialect, std::exception_ptr failure) {
                answered = answerText(dialect, failure);
            });
            EXPECT_FALSE(answered) << "answered from the event loop, never from within the call";
            // qWaitFor runs the event loop until the answer comes or five seconds pass.
            ASSERT_TRUE(QTest::qWaitFor([&] { return answered.has_value(); }, 5000));
            answers.append(*answered);
        }
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(inet.asked, c.asked);
    }
}

TEST(ReceiverDialect, DroppedDetectionAsksNothingMoreAndAnswersNothing)
{
    ScriptedHttpClient inet;
    // The 412 would lead to a session request if detection went on.
    inet.replies[QStringLiteral("/web/deviceinfo")] = {412, {}};
    inet.replies[QStringLiteral("/web/session")] = {200, "<e2sessionid>abc</e2sessionid>"};
    ReceiverClient client([] { return ConnectionSettings{"H", "80", false, "", ""}; }, inet, inet);
    Receiver receiver(client);
    bool answered = false;

    std::unique_ptr<HttpRequest> request;
    // Resetting the handle inside the first request's send leaves /web/session unasked and the
    // callback never called.
    inet.onAsk = [&] { request.reset(); }; // dropped while its first request is under way
    request = receiver.startDialect([&](std::optional<Dialect>, std::exception_ptr) { answered = true; });
    QTest::qWait(50);

    EXPECT_EQ(inet.asked, QStringList{"GET /web/deviceinfo"});
    EXPECT_FALSE(answered);
}

// A zap goes through detection, session and POST as each kind of box wants and switches the
// box; with a password the box refuses it fails with the refusal and switches nothing.
TEST(ReceiverDialect, ZapReachesEveryKindOfBoxAndFailsWithItsRefusal)
{
    struct Case {
        const char* name;
        sim::Dialect dialect;
        bool protection;
        QString kanalSieben;             // its reference as this kind of box writes it
        std::vector<std::string> zapped; // the requests of the zap
    };
    // The reference percent-encoded as Enigma2 requests carry it, in the upper case this kind of
    // box writes.
    const std::string e2Zap = "/web/zap?sRef=1%3A0%3A1%3A2B66%3A3F9%3A1%3AC00000%3A0%3A0%3A0%3A";
    const std::string session = "sessionid=7c9e6679-7425-40de-944b-e07fc1f90ae7";
    // Every request is first refused with 401 and repeated with credentials. The protected box
    // answers 412 to detection, so a session is fetched and detection repeated with its id. The
    // zap GET then gets 405 and is posted with its parameters and the session id as the body.
    const Case cases[] = {
        {"enigma1", sim::Dialect::Enigma1, false, "1:0:1:2b66:3f9:1:c00000:0:0:0:",
         {"GET /web/deviceinfo -> 401", "GET /web/deviceinfo with credentials -> 404",
          "GET /cgi-bin/zapTo?path=1:0:1:2b66:3f9:1:c00000:0:0:0: -> 401",
          "GET /cgi-bin/zapTo?path=1:0:1:2b66:3f9:1:c00000:0:0:0: with credentials -> 204"}},
        {"enigma2", sim::Dialect::Enigma2, false, "1:0:1:2B66:3F9:1:C00000:0:0:0:",
         {"GET /web/deviceinfo -> 401", "GET /web/deviceinfo with credentials -> 200", "GET " + e2Zap + " -> 401",
          "GET " + e2Zap + " with credentials -> 200"}},
        {"enigma2_protected", sim::Dialect::Enigma2, true, "1:0:1:2B66:3F9:1:C00000:0:0:0:",
         {"GET /web/deviceinfo -> 401", "GET /web/deviceinfo with credentials -> 412", "GET /web/session -> 401",
          "GET /web/session with credentials -> 200", "GET /web/deviceinfo?" + session + " -> 401",
          "GET /web/deviceinfo?" + session + " with credentials -> 200", "GET " + e2Zap + "&" + session + " -> 401",
          "GET " + e2Zap + "&" + session + " with credentials -> 405", "POST /web/zap -> 401",
          "POST /web/zap body " + e2Zap.substr(e2Zap.find("sRef")) + "&" + session + " with credentials -> 200"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each kind of box demands the same credentials, which the ticked settings hold.
        SimulatedReceiver box(sim::SimulatorOptions{
            .auth = sim::BasicAuth{"root", "tarnwick"}, .dialect = c.dialect, .protection = c.protection});
        box.settings.authTicked = true;

        box.api.Zap(c.kanalSieben);
        EXPECT_EQ(box.simulator.state().currentChannel()->name, "Kanal Sieben");
        EXPECT_EQ(box.log(), c.zapped);

        box.settings.password = QStringLiteral("wrong"); // other credentials: the dialect is asked again
        // Back on the first channel, so the check below would notice a zap that got through.
        box.simulator.state().zapTo(box.simulator.state().channels().front().reference);
        try {
            box.api.Zap(c.kanalSieben);
            ADD_FAILURE() << "no failure";
        } catch (const Failure& failure) {
            // Ticked, the refusal carries no hint.
            EXPECT_EQ(failure.message(), QStringLiteral("The receiver at 127.0.0.1 refused the user name or password (HTTP 401)"));
        }
        EXPECT_NE(box.simulator.state().currentChannel()->name, "Kanal Sieben");
    }
}

TEST(ReceiverDialect, Enigma2ReceiverAnswersEveryOperationInTheModel)
{
    SimulatedReceiver receiver(sim::SimulatorOptions{.dialect = sim::Dialect::Enigma2});

    EXPECT_EQ(receiver.api.dialect(), Dialect::Enigma2);
    const ItemList<Bouquet> bouquets = receiver.api.Bouquets();
    QStringList bouquetNames;
    for (const Bouquet& bouquet : bouquets.items)
        bouquetNames.append(bouquet.name);
    EXPECT_EQ(bouquetNames, (QStringList{"Favourites", "Regional", "Sport & Music", QStringLiteral("Überall & Mehr")}));
    const Bouquet& regional = bouquets.items.at(1);
    EXPECT_EQ(regional.reference, QStringLiteral("1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.33fc6.tv\" ORDER BY bouquet"));
    // The quoted bouquet reference is sent percent-encoded, as the log below shows.
    const ItemList<Service> channels = receiver.api.Channels(regional.reference);
    QStringList channelNames;
    for (const Service& service : channels.items)
        channelNames.append((service.kind == ServiceKind::Marker ? QStringLiteral("marker ") : QString()) + service.name);
    EXPECT_EQ(channelNames, (QStringList{"marker Norden", "Nordsee Eins", "Nordsee Eins Regional", "marker Sueden",
                                         "Alpenblick HD", "Alpenblick", "Radio Stadtfunk TV"}));
    const Service& nordsee = channels.items.at(1);
    receiver.api.Zap(nordsee.reference);
    EXPECT_EQ(receiver.simulator.state().currentChannel()->name, "Nordsee Eins");

    QTimeZone utc = QTimeZone::utc();
    // A second Receiver over the same client, set to UTC, so guide times read the same wherever
    // the test runs.
    Receiver inUtcAsync(receiver.client, utc);
    BlockingReceiver inUtc(inUtcAsync);
    EXPECT_EQ(inUtc.GuideText(), QStringLiteral("Nordsee Eins\n20:15 - 21:00 Hafenkonzert"));
    EXPECT_EQ(inUtc.ChannelAnswer(), QStringLiteral("Nordsee Eins"));
    const ProgramMap map = inUtc.currentProgram();
    EXPECT_EQ(map.State, Playback::Playing);
    EXPECT_EQ(map.ServiceReference, QStringLiteral("1:0:1:6D66:437:1:C00000:0:0:0:"));
    // Joined so that one comparison shows all four PIDs.
    EXPECT_EQ(map.PmtPid + ',' + map.VideoPid + ',' + map.AudioPid1 + ',' + map.PcrPid, QStringLiteral("101,512,513,512"));
    ASSERT_FALSE(map.AudioStreams.isEmpty());
    EXPECT_EQ(map.AudioStreams.first().pid, QStringLiteral("513"));

    receiver.api.Standby();
    EXPECT_TRUE(receiver.simulator.state().inStandby());
    EXPECT_EQ(inUtc.GuideText(), kNoGuideEntry);
    EXPECT_EQ(inUtc.ChannelAnswer(), kStandbyChannelAnswer);
    // Standby: nothing to play, the service reference included, and the box says why.
    const ProgramMap asleep = inUtc.currentProgram();
    EXPECT_EQ(asleep.State, Playback::Standby);
    EXPECT_TRUE(asleep.ServiceReference.isEmpty());
    receiver.api.Wakeup();
    EXPECT_FALSE(receiver.simulator.state().inStandby());

    // Trace after the zap: GuideText asks the power state, the current service and its guide
    // entry; ChannelAnswer asks the power state and the current service; currentProgram asks the
    // current service and the audio tracks. In standby GuideText and ChannelAnswer stop at the
    // power state, and currentProgram asks the current service and then the power state.
    EXPECT_EQ(withoutDetection(receiver.log()),
              (std::vector<std::string>{
                  "GET /web/getservices -> 200",
                  "GET /web/getservices?sRef=1%3A7%3A1%3A0%3A0%3A0%3A0%3A0%3A0%3A0%3AFROM%20BOUQUET%20%22userbouquet.33fc6.tv%22%20ORDER%20BY%20bouquet -> 200",
                  "GET /web/zap?sRef=1%3A0%3A1%3A6D66%3A437%3A1%3AC00000%3A0%3A0%3A0%3A -> 200",
                  "GET /web/powerstate -> 200",
                  "GET /web/getcurrent -> 200",
                  "GET /web/epgservicenow?sRef=1%3A0%3A1%3A6D66%3A437%3A1%3AC00000%3A0%3A0%3A0%3A -> 200",
                  "GET /web/powerstate -> 200",
                  "GET /web/getcurrent -> 200",
                  "GET /web/getcurrent -> 200",
                  "GET /web/getaudiotracks -> 200",
                  "GET /web/powerstate?newstate=5 -> 200",
                  "GET /web/powerstate -> 200",
                  "GET /web/powerstate -> 200",
                  "GET /web/getcurrent -> 200",
                  "GET /web/powerstate -> 200",
                  "GET /web/powerstate?newstate=4 -> 200",
              }));
}

TEST(ReceiverDialect, ProtectedEnigma2ReceiverGetsASessionAndPostsItsCommands)
{
    SimulatedReceiver receiver(sim::SimulatorOptions{.dialect = sim::Dialect::Enigma2, .protection = true});

    EXPECT_EQ(receiver.api.dialect(), Dialect::Enigma2);
    receiver.api.Standby();
    EXPECT_TRUE(receiver.simulator.state().inStandby());
    EXPECT_EQ(receiver.api.ChannelAnswer(), kStandbyChannelAnswer);
    receiver.api.Zap(QStringLiteral("1:0:1:2B66:3F9:1:C00000:0:0:0:"));

    const std::string session = "sessionid=7c9e6679-7425-40de-944b-e07fc1f90ae7";
    // The session is fetched once and its id goes on every later request. Each command's GET gets
    // 405 and is posted with the same parameters as the body, while the power state read succeeds
    // as a GET.
    EXPECT_EQ(receiver.log(), (std::vector<std::string>{
                                  "GET /web/deviceinfo -> 412",
                                  "GET /web/session -> 200",
                                  "GET /web/deviceinfo?" + session + " -> 200",
                                  "GET /web/powerstate?newstate=5&" + session + " -> 405",
                                  "POST /web/powerstate body newstate=5&" + session + " -> 200",
                                  "GET /web/powerstate?" + session + " -> 200",
                                  "GET /web/zap?sRef=1%3A0%3A1%3A2B66%3A3F9%3A1%3AC00000%3A0%3A0%3A0%3A&" + session + " -> 405",
                                  "POST /web/zap body sRef=1%3A0%3A1%3A2B66%3A3F9%3A1%3AC00000%3A0%3A0%3A0%3A&" + session + " -> 200",
                              }));
    // Checked through lastChannel while the box is still in standby.
    EXPECT_EQ(receiver.simulator.state().lastChannel().name, "Kanal Sieben");
}

// A box that wants POST says so with 405 whether or not the request has parameters of its own.
TEST(ReceiverDialect, Enigma2RequestRefusedWith405IsPostedOnceWithOrWithoutParameters)
{
    ScriptedHttpClient inet;
    inet.replies[QStringLiteral("/web/deviceinfo")] = {200, kDeviceInfo};
    inet.replies[QStringLiteral("/web/getaudiotracks")] = {405, {}};
    // getcurrent answers, so currentProgram gets as far as the audio tracks.
    inet.replies[QStringLiteral("/web/getcurrent")] = {
        200, "<e2currentserviceinformation><e2service><e2servicereference>1:0:1:A:1:1:C00000:0:0:0:</e2servicereference>"
             "<e2servicename>Testbild</e2servicename><e2pmtpid>100</e2pmtpid></e2service></e2currentserviceinformation>"};
    // The key keeps the colon percent-encoded, as the recorded target does.
    inet.replies[QStringLiteral("/web/zap?sRef=1%3A0")] = {405, {}};
    ReceiverClient client([] { return ConnectionSettings{"H", "80", false, "", ""}; }, inet, inet);
    Receiver asyncReceiver(client);
    BlockingReceiver receiver(asyncReceiver);

    // The scripted box answers a POST as it answers the GET: the retry happens once only.
    EXPECT_THROW(receiver.currentProgram(), Failure);
    EXPECT_THROW(receiver.Zap(QStringLiteral("1:0")), Failure);
    // Each 405 brings exactly one POST to the same target, and that POST's second 405 becomes the
    // Failure.
    EXPECT_EQ(inet.asked, (QStringList{"GET /web/deviceinfo", "GET /web/getcurrent", "GET /web/getaudiotracks",
                                       "POST /web/getaudiotracks", "GET /web/zap?sRef=1%3A0", "POST /web/zap?sRef=1%3A0"}));
}

TEST(ReceiverDialect, Enigma2RefusalsAndUnreadableRepliesFailWithoutThePassword)
{
    struct Case {
        const char* name;
        HttpReply reply;
        const char* mentions;
    };
    // A 405 after the POST and a 412 after getting a session both fail, since each remedy is tried
    // once; a 200 that does not parse fails as malformed.
    const Case cases[] = {
        {"unauthorized_401", {401, "<html><body>401 Unauthorized</body></html>"}, "refused the user name or password (HTTP 401)"},
        {"forbidden_403", {403, "<html><body>403 Forbidden</body></html>"}, "refused the user name or password (HTTP 403)"},
        {"not_found_404", {404, kHtml404}, "answered HTTP 404"},
        {"method_405_again_after_post", {405, {}}, "answered HTTP 405"},
        {"session_412_again_after_a_session", {412, {}}, "answered HTTP 412"},
        {"malformed_xml", {200, "<e2servicelist><e2service><e2servicename>X</e2service>"}, "is malformed"},
        {"html_instead_of_xml", {200, kHtml404}, "is malformed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHttpClient inet;
        inet.replies[QStringLiteral("/web/deviceinfo")] = {200, kDeviceInfo};
        // Served so the 412 case gets a session and its retry with sessionid=abc, which gets the
        // same reply again.
        inet.replies[QStringLiteral("/web/session")] = {200, "<e2sessionid>abc</e2sessionid>"};
        inet.replies[QStringLiteral("/web/getservices")] = c.reply;
        inet.replies[QStringLiteral("/web/getservices?sessionid=abc")] = c.reply;
        // Ticked, with a password holding URL characters, so any leak of it into a message would
        // show.
        ReceiverClient client([] { return ConnectionSettings{"H", "80", true, "root", "s3cret#@:"}; }, inet, inet);
        Receiver asyncReceiver(client);
        BlockingReceiver receiver(asyncReceiver);
        try {
            receiver.Bouquets();
            ADD_FAILURE() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_TRUE(failure.message().contains(QLatin1String(c.mentions))) << failure.what();
            // Refusals name the box by host; every other failure names the full URL requested.
            const bool refusal = c.reply.status == 401 || c.reply.status == 403;
            EXPECT_TRUE(failure.message().contains(QLatin1String(refusal ? "The receiver at H " : "http://H:80/web/getservices")))
                << failure.what();
            EXPECT_FALSE(failure.message().contains(QLatin1String("s3cret"))) << failure.what();
        }
    }
}

TEST(ReceiverDialect, Enigma2EmptyBouquetAndNoGuideEntry)
{
    ScriptedHttpClient inet;
    inet.replies[QStringLiteral("/web/deviceinfo")] = {200, kDeviceInfo};
    // An empty service list is no failure, just no items.
    inet.replies[QStringLiteral("/web/getservices?sRef=1%3A7%3A1%3AX")] = {200, "<e2servicelist>\n</e2servicelist>\n"};
    inet.replies[QStringLiteral("/web/powerstate")] = {200, "<e2powerstate><e2instandby>false</e2instandby></e2powerstate>"};
    inet.replies[QStringLiteral("/web/getcurrent")] = {
        200, "<e2currentserviceinformation><e2service><e2servicereference>1:0:1:A:1:1:C00000:0:0:0:</e2servicereference>"
             "<e2servicename>Testbild</e2servicename></e2service></e2currentserviceinformation>"};
    // A guide entry with no event id and an N/A title counts as no entry, so GuideText gives
    // kNoGuideEntry.
    inet.replies[QStringLiteral("/web/epgservicenow?sRef=1%3A0%3A1%3AA%3A1%3A1%3AC00000%3A0%3A0%3A0%3A")] = {
        200, "<e2eventlist><e2event><e2eventid>None</e2eventid><e2eventtitle>N/A</e2eventtitle></e2event></e2eventlist>"};
    ReceiverClient client([] { return ConnectionSettings{"H", "80", false, "", ""}; }, inet, inet);
    Receiver asyncReceiver(client);
    BlockingReceiver receiver(asyncReceiver);

    EXPECT_TRUE(receiver.Channels(QStringLiteral("1:7:1:X")).items.isEmpty());
    EXPECT_EQ(receiver.GuideText(), kNoGuideEntry);
    // The channel answer is the service name from getcurrent.
    EXPECT_EQ(receiver.ChannelAnswer(), QStringLiteral("Testbild"));
}

TEST(ReceiverDialect, Enigma2ChannelAnswerGoesThroughInet2LikeEnigma1s)
{
    ScriptedHttpClient inet1;
    ScriptedHttpClient inet2;
    // Both clients are scripted alike, so either can answer whatever it is asked.
    for (ScriptedHttpClient* inet : {&inet1, &inet2}) {
        inet->replies[QStringLiteral("/web/deviceinfo")] = {200, kDeviceInfo};
        inet->replies[QStringLiteral("/web/powerstate")] = {200, "<e2powerstate><e2instandby>true</e2instandby></e2powerstate>"};
    }
    ReceiverClient client([] { return ConnectionSettings{"H", "80", false, "", ""}; }, inet1, inet2);
    Receiver asyncReceiver(client);
    BlockingReceiver receiver(asyncReceiver);

    EXPECT_EQ(receiver.GuideText(), kNoGuideEntry);
    EXPECT_EQ(receiver.ChannelAnswer(), kStandbyChannelAnswer);

    EXPECT_EQ(inet1.asked, (QStringList{"GET /web/deviceinfo", "GET /web/powerstate"}));
    // Detection and the guide go through inet1 and the channel answer through inet2; with the box
    // in standby both stop at the power state.
    EXPECT_EQ(inet2.asked, QStringList{"GET /web/powerstate"});
}
