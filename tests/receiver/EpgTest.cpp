// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Failure.h"
#include "receiver/Epg.h"
#include "tests/receiver/RecordingHttpClient.h"
#include "tests/receiver/SimulatedReceiver.h"
#include "tests/support/BlockingReceiver.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RecordingAlerts.h"

#include <gtest/gtest.h>

using namespace brisklet;
using brisklet::test::RecordingAlerts;
using brisklet::test::RecordingHttpClient;
using brisklet::test::SimulatedReceiver;
using brisklet::test::BlockingReceiver;
using brisklet::test::runEpg;

namespace {

const std::string kDetection = "GET /web/deviceinfo -> 404"; // the receiver's interface is asked once
const std::string kGuideRequest = "GET /cgi-bin/getcurrentepg -> 200";
const std::string kChannelRequest = "GET /channels/getcurrent -> 200";
const char* const kTestcardReference = "1:0:1:3332:3fb:1:c00000:0:0:0:"; // a channel without guide entry

// Members are initialised in declaration order, so epg is built after the receiver and alerts it
// is given. text3 starts as "previous text" so the failure tests can show a failed run leaves the
// box unchanged, and the callback is the only writer of text3.
struct EpgFixture : ::testing::Test {
    SimulatedReceiver receiver;
    RecordingAlerts alerts;
    QString text3 = QStringLiteral("previous text");
    Epg epg{receiver.asyncApi, alerts, [this](const QString& text) { text3 = text; }};
};

} // namespace

// With a guide entry the rendered guide goes straight to the box and no /channels/getcurrent
// request is made.
TEST_F(EpgFixture, GuideEntryIsShownAsRenderedTextWithoutChannelRequest)
{
    runEpg(epg);

    EXPECT_EQ(text3, QStringLiteral("Alpenblick HD\n\n20:15 Tagesschau\n20:30 Bergwetter"));
    EXPECT_EQ(receiver.log(), (std::vector<std::string>{kDetection, kGuideRequest}));
    EXPECT_TRUE(alerts.shown.isEmpty());
}

// For a channel without guide entry the box gets the channel request's answer followed by "\r\nNo
// EPG".
TEST_F(EpgFixture, NoEntryShowsTheChannelAnswerAndNoEpg)
{
    ASSERT_TRUE(receiver.simulator.state().zapTo(kTestcardReference));

    runEpg(epg);

    EXPECT_EQ(text3, QStringLiteral("Testbild\r\nNo EPG"));
    EXPECT_EQ(receiver.log(), (std::vector<std::string>{kDetection, kGuideRequest, kChannelRequest}));
    EXPECT_TRUE(alerts.shown.isEmpty());
}

// In standby the channel request answers "-1", which both lands in the box and raises the wake-up
// alert.
TEST_F(EpgFixture, StandbyAnswerBringsTheWarning)
{
    receiver.simulator.state().setStandby(true);

    runEpg(epg);

    EXPECT_EQ(text3, QStringLiteral("-1\r\nNo EPG"));
    EXPECT_EQ(alerts.shown, QStringList{QStringLiteral("Your DB is most likely in standby-mode\r\nClick the Wakeup button")});
    EXPECT_EQ(receiver.log(), (std::vector<std::string>{kDetection, kGuideRequest, kChannelRequest}));
}

// The channel reply is copied into the box as sent, before "\r\nNo EPG", even with trailing line
// breaks or markup; the alert fires only when the reply is exactly the two characters -1.
TEST_F(EpgFixture, OnlyTheExactStandbyAnswerWarns)
{
    struct Case {
        const char* name;
        std::string channelReply;
        QString text3;
        bool warns;
    };
    const Case cases[] = {
        {"exact", "-1", "-1\r\nNo EPG", true},
        {"line_feed_after", "-1\n", "-1\n\r\nNo EPG", false},
        {"crlf_after", "-1\r\n", "-1\r\n\r\nNo EPG", false},
        {"space_after", "-1 ", "-1 \r\nNo EPG", false},
        {"empty", "", "\r\nNo EPG", false},
        {"markup_kept_unconverted", "<b>-1</b>", "<b>-1</b>\r\nNo EPG", false},
    };
    // This guide page renders to the no-EPG sentence, so every case goes on to the channel
    // request.
    receiver.simulator.state().setGuideReply("<html><body><p>No EPG available</p></body></html>");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.shown.clear();
        receiver.simulator.state().setChannelReply(c.channelReply);

        runEpg(epg);

        EXPECT_EQ(text3, c.text3);
        EXPECT_EQ(alerts.shown.size(), c.warns ? 1 : 0);
    }
}

// The guide page is rendered to text first, with tags dropped, entities decoded and white space
// collapsed and trimmed, and only an exact match with "No EPG available" leads to the channel
// request. &nbsp; becomes U+00A0, not a plain space, so entities_and_white_space shows its own
// text; an empty page empties the box without a channel request.
TEST_F(EpgFixture, GuideTextIsComparedExactlyAfterRendering)
{
    struct Case {
        const char* name;
        std::string guideReply;
        QString text3;
        bool asksForChannel;
    };
    const Case cases[] = {
        {"empty_reply_empties_the_box", "", "", false},
        {"other_letter_case", "No EPG Available", "No EPG Available", false},
        {"extra_visible_character", "No EPG available.", "No EPG available.", false},
        {"entities_and_white_space", "  No&nbsp;EPG <b>available</b>\n", "No\u00a0EPG available", false},
        {"markup_around_the_sentence", "<div>\n No   EPG\n available </div>", "Alpenblick HD\r\nNo EPG", true},
    };
    // Detection happens here so that after clearRequestLog each case's log holds only the guide
    // request, or the guide and channel requests.
    receiver.api.dialect(); // the interface is asked once, before the cases
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        receiver.simulator.clearRequestLog();
        receiver.simulator.state().setGuideReply(c.guideReply);

        runEpg(epg);

        EXPECT_EQ(text3, c.text3);
        EXPECT_EQ(receiver.log().size(), c.asksForChannel ? 2u : 1u);
    }
    EXPECT_TRUE(alerts.shown.isEmpty());
}

// With the guide path stalled runEpg throws Failure and the callback never runs.
TEST_F(EpgFixture, FailedGuideRequestLeavesTheBoxAlone)
{
    receiver.simulator.stallPath("/cgi-bin/getcurrentepg");

    EXPECT_THROW(runEpg(epg), Failure);
    EXPECT_EQ(text3, QStringLiteral("previous text"));
}

// The guide request succeeds and the channel request fails, so neither the box nor the alerts
// change even though the box is in standby.
TEST_F(EpgFixture, FailedChannelRequestLeavesTheBoxAloneAndDoesNotWarn)
{
    receiver.simulator.state().setStandby(true);
    receiver.simulator.stallPath("/channels/getcurrent");

    EXPECT_THROW(runEpg(epg), Failure);
    EXPECT_EQ(text3, QStringLiteral("previous text"));
    EXPECT_TRUE(alerts.shown.isEmpty());
}

// Every path is first tried without credentials, answered 401, then repeated with them.
TEST(Epg, BothRequestsCarryTheCredentialsWhenTheBoxIsTicked)
{
    SimulatedReceiver receiver(sim::SimulatorOptions{.auth = sim::BasicAuth{"root", "tarnwick"}});
    receiver.settings.authTicked = true;
    receiver.simulator.state().setStandby(true);
    RecordingAlerts alerts;
    QString text3;
    Epg epg(receiver.asyncApi, alerts, [&](const QString& text) { text3 = text; });

    runEpg(epg);

    EXPECT_EQ(text3, QStringLiteral("-1\r\nNo EPG"));
    EXPECT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(receiver.log(), (std::vector<std::string>{
                                  "GET /web/deviceinfo -> 401",
                                  "GET /web/deviceinfo with credentials -> 404",
                                  "GET /cgi-bin/getcurrentepg -> 401",
                                  "GET /cgi-bin/getcurrentepg with credentials -> 200",
                                  "GET /channels/getcurrent -> 401",
                                  "GET /channels/getcurrent with credentials -> 200",
                              }));
}

// Detection and the guide request go through the first HTTP client and the channel request through
// the second; "No EPG available" also answers /web/deviceinfo, which is no e2deviceinfo reply, so
// the /cgi-bin and /channels paths follow.
TEST(Epg, GuideGoesThroughInet1AndChannelInformationThroughInet2)
{
    RecordingHttpClient inet1("No EPG available");
    RecordingHttpClient inet2("-1");
    ReceiverClient client([] { return ConnectionSettings{"H", "80", false, "", ""}; }, inet1, inet2);
    Receiver asyncReceiver(client);
    BlockingReceiver receiver(asyncReceiver);
    RecordingAlerts alerts;
    QString text3;

    Epg epg(asyncReceiver, alerts, [&](const QString& text) { text3 = text; });
            runEpg(epg);

    EXPECT_EQ(inet1.urls, (QStringList{"http://H:80/web/deviceinfo", "http://H:80/cgi-bin/getcurrentepg"}));
    EXPECT_EQ(inet2.urls, QStringList{"http://H:80/channels/getcurrent"});
    EXPECT_EQ(text3, QStringLiteral("-1\r\nNo EPG"));
}

// A page of kMaxGuidePageBytes + 1 bytes fails with a Failure whose message ends in the 1 MiB
// sentence and leaves the box as it was; a page of exactly kMaxGuidePageBytes, "<p>" plus that
// many minus 3 'x', is accepted and the box shows kMaxGuideBoxChars of them followed by U+2026.
TEST(Epg, GuidePageOverOneMebibyteIsRefusedAndTheBoxKeepsItsText)
{
    // Each run builds its own clients and Epg so the two pages share no state, and catches Failure
    // to return its message next to the box text.
    const auto run = [](const QByteArray& page) {
        RecordingHttpClient inet1(page);
        RecordingHttpClient inet2("channel");
        ReceiverClient client([] { return ConnectionSettings{"H", "80", false, "", ""}; }, inet1, inet2);
        Receiver asyncReceiver(client);
        BlockingReceiver receiver(asyncReceiver);
        RecordingAlerts alerts;
        QString text3 = QStringLiteral("previous text");
        QString failure;
        try {
            Epg epg(asyncReceiver, alerts, [&](const QString& text) { text3 = text; });
            runEpg(epg);
        } catch (const Failure& f) {
            failure = f.message();
        }
        return std::pair{text3, failure};
    };

    const auto [refusedBox, refusal] = run(QByteArray(kMaxGuidePageBytes + 1, 'x'));
    EXPECT_EQ(refusedBox, QStringLiteral("previous text"));
    EXPECT_TRUE(refusal.endsWith(QStringLiteral("the guide page is larger than 1 MiB"))) << refusal.toStdString();

    const auto [acceptedBox, none] = run("<p>" + QByteArray(kMaxGuidePageBytes - 3, 'x'));
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(acceptedBox, QString(kMaxGuideBoxChars, u'x') + QChar(0x2026)) << "the box shows only the start";
}

// Text of at most kMaxGuideBoxChars UTF-16 units is left unchanged, with no ellipsis at exactly
// that length. The straddling text is kMaxGuideBoxChars - 1 letters, a two-unit surrogate pair and
// 'b'; a cut at kMaxGuideBoxChars would split the pair, so the whole pair is dropped before
// U+2026.
TEST(Epg, GuideBoxTextIsCutWithoutSplittingACharacter)
{
    EXPECT_EQ(guideBoxText(QStringLiteral("short")), QStringLiteral("short"));
    const QString exact(kMaxGuideBoxChars, u'a');
    EXPECT_EQ(guideBoxText(exact), exact);
    // A character outside the basic plane straddling the cut is left out whole.
    const QString straddling = QString(kMaxGuideBoxChars - 1, u'a') + QStringLiteral("\U0001F4FA") + QStringLiteral("b");
    EXPECT_EQ(guideBoxText(straddling), QString(kMaxGuideBoxChars - 1, u'a') + QChar(0x2026));
}
