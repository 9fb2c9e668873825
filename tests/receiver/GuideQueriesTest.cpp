// SPDX-License-Identifier: GPL-2.0-or-later
// The guide's requests against the simulated receiver of each kind, through the Enigma2 reader:
// what is asked, what comes back, and what a dropped request no longer reports.
#include "platform/Failure.h"
#include "receiver/GuideQueries.h"
#include "tests/receiver/SimulatedReceiver.h"
#include "tests/support/QtPrinters.h"

#include <QTest>
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>

namespace brisklet::test {
namespace {

using enigma2::ServiceEvent;

// 2026-12-12 09:05:03 UTC: the receiver's clock in these tests.
constexpr long long kNow = 1'765'530'303;
// Two bouquets of the simulated box; the mixed one is found by its name "Überall & Mehr" in the
// bouquet-by-name test.
const QString kFavourites = QStringLiteral("1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.33fc5.tv\" ORDER BY bouquet");
const QString kMixed = QStringLiteral("1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.33fc8.tv\" ORDER BY bouquet");
// A service with guide data, used for the now/next, schedule and timer checks.
const QString kAlpenblickHd = QStringLiteral("1:0:1:6DCA:44D:1:C00000:0:0:0:");
const QString kTestbild = QStringLiteral("1:0:1:3332:3FB:1:C00000:0:0:0:"); // no guide data

// Options for an Enigma2 box of the given flavour whose clock always reads kNow, so event times
// can be checked against a fixed instant.
sim::SimulatorOptions enigma2(sim::Enigma2Flavour flavour)
{
    sim::SimulatorOptions options;
    options.dialect = sim::Dialect::Enigma2;
    options.flavour = flavour;
    options.clock = [] { return kNow; };
    return options;
}

// Runs one query to its report.
template <typename Value, typename Start>
std::pair<Value, std::exception_ptr> answer(Start start)
{
    std::optional<std::pair<Value, std::exception_ptr>> result;
    // The returned handle is held until the wait ends; ADroppedRequestNeverReports shows that a
    // request whose handle is released never reports.
    const std::unique_ptr<HttpRequest> request = start([&](Value value, std::exception_ptr failure) {
        result.emplace(std::move(value), failure);
    });
    // qWaitFor runs the Qt event loop for up to 10 seconds; on timeout the expectation fails and a
    // default value with a null failure is returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
    return result.value_or(std::pair<Value, std::exception_ptr>{});
}

// Rethrows the stored exception to read a Failure's message; a null pointer gives an empty string,
// and any other exception type is not caught here and escapes to the test.
QString failureText(std::exception_ptr failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const Failure& failed) {
        return failed.message();
    }
    return {};
}

// Keeps only log lines for /web/epg..., /web/timer... and /web/getservices, cut before " -> " so
// only method and target remain.
std::vector<std::string> guideRequests(const SimulatedReceiver& receiver)
{
    std::vector<std::string> asked;
    for (const std::string& line : receiver.log())
        if (line.find("/web/epg") != std::string::npos || line.find("/web/timer") != std::string::npos
            || line.find("/web/getservices") != std::string::npos)
            asked.push_back(line.substr(0, line.find(" -> ")));
    return asked;
}

// hasNowNextTogether tells whether the flavour answers /web/epgnownext; without it the expected
// log falls back to /web/epgnow and /web/epgnext.
struct FlavourCase {
    const char* name;
    sim::Enigma2Flavour flavour;
    bool hasNowNextTogether;
};

// Lets gtest print a parameter by its name in failure messages.
void PrintTo(const FlavourCase& each, std::ostream* out)
{
    *out << each.name;
}

class GuideQueriesByFlavour : public ::testing::TestWithParam<FlavourCase> {};

// What is on across a bouquet, read the same from every kind of box: a service without guide
// data has no event, texts arrive decoded with their line breaks, and boxes without epgnownext
// are asked for it once, then for epgnow and epgnext.
TEST_P(GuideQueriesByFlavour, NowAndNextOfEveryServiceWithTheBoxesOwnRequests)
{
    SimulatedReceiver receiver(enigma2(GetParam().flavour));
    GuideQueries queries(receiver.asyncApi);
    // Two rounds show the fallback is remembered: a box without epgnownext is asked for it only in
    // the first round, giving together, now, next, now, next.
    for (int round = 0; round < 2; ++round) {
        const auto [nowNext, failure] =
            answer<NowNext>([&](GuideDone<NowNext> done) { return queries.startNowNext(kFavourites, done); });
        ASSERT_FALSE(failure) << failureText(failure).toStdString();
        ASSERT_TRUE(nowNext.now.contains(kAlpenblickHd));
        const std::optional<Event> now = nowNext.now.value(kAlpenblickHd);
        const std::optional<Event> next = nowNext.next.value(kAlpenblickHd);
        ASSERT_TRUE(now && next);
        // The now event must cover kNow and the next must start where now ends, at start plus
        // duration.
        EXPECT_LE(*now->start, kNow);
        EXPECT_GT(*now->start + *now->duration, kNow);
        EXPECT_EQ(*next->start, *now->start + *now->duration);
        // Entities and line breaks arrive decoded; the last line of the simulated text gives the
        // duration in whole minutes.
        EXPECT_EQ(now->longDescription, QStringLiteral("Mit Anna & Ben.\nRegie: Jörg <Weiß>\nLänge: %1 Minuten")
                                            .arg(*now->duration / 60));
        // A service without guide data is a key with no event, unlike the hidden entry, which is
        // no key at all.
        ASSERT_TRUE(nowNext.now.contains(kTestbild));
        EXPECT_FALSE(nowNext.now.value(kTestbild).has_value());
        EXPECT_FALSE(nowNext.now.contains(QStringLiteral("1:512:1:6DCA:44D:1:C00000:0:0:0:"))); // hidden entry
    }
    // The bouquet reference is percent-encoded in the bRef query, so the expected lines use the
    // same encoding.
    const QString bouquet = QString::fromLatin1(QUrl::toPercentEncoding(kFavourites));
    const std::string together = "GET /web/epgnownext?bRef=" + bouquet.toStdString();
    const std::string now = "GET /web/epgnow?bRef=" + bouquet.toStdString();
    const std::string next = "GET /web/epgnext?bRef=" + bouquet.toStdString();
    const std::vector<std::string> expected = GetParam().hasNowNextTogether
        ? std::vector<std::string>{together, together}
        : std::vector<std::string>{together, now, next, now, next};
    std::vector<std::string> asked = guideRequests(receiver);
    for (std::string& line : asked) // the DreamOS rules add a session id
        line = line.substr(0, line.find("&sessionid="));
    // rfind from position 0 matches only at the start, so this keeps the lines beginning with GET.
    asked.erase(std::remove_if(asked.begin(), asked.end(), [](const std::string& line) { return line.rfind("GET", 0) != 0; }),
                asked.end());
    EXPECT_EQ(asked, expected);
}

// Each flavour runs the same test; the last argument names the instances after the case names.
INSTANTIATE_TEST_SUITE_P(EveryKindOfBox, GuideQueriesByFlavour,
                         ::testing::Values(FlavourCase{"OpenWebif", sim::Enigma2Flavour::OpenWebif, true},
                                           FlavourCase{"OpenWebif12", sim::Enigma2Flavour::OpenWebif12, true},
                                           FlavourCase{"DreamOs", sim::Enigma2Flavour::DreamOs, false},
                                           FlavourCase{"WebIf2011", sim::Enigma2Flavour::WebIf2011, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GuideQueries, ABouquetKnownByNameIsFoundInTheBoxsListFirst)
{
    SimulatedReceiver receiver(enigma2(sim::Enigma2Flavour::DreamOs));
    GuideQueries queries(receiver.asyncApi);
    const auto [found, failure] = answer<BouquetChannels>([&](GuideDone<BouquetChannels> done) {
        // Only a name is given, with an empty second field, so the bouquet is looked up by name in
        // the box's list and expected to resolve to kMixed.
        return queries.startChannels({QStringLiteral("Überall & Mehr"), QString()}, done);
    });
    ASSERT_FALSE(failure) << failureText(failure).toStdString();
    EXPECT_EQ(found.reference, kMixed);
    // Markers stay as section rows; the box's hidden entries and spacers do not reach the guide.
    QStringList names;
    for (const Service& service : found.channels.items)
        names.append(service.name);
    EXPECT_EQ(names, QStringList({QStringLiteral("Kino & Mehr"), QStringLiteral("Sat Plus Gold"), QStringLiteral("Sat Plus"),
                                  QStringLiteral("Sat Plus Alternativ"), QStringLiteral("Filmpalast Österreich"),
                                  QStringLiteral("Radio & Netz"), QStringLiteral("Fröhlich & Frei Radio"),
                                  QStringLiteral("Stadtkino Live")}));

    const auto [missing, refused] = answer<BouquetChannels>([&](GuideDone<BouquetChannels> done) {
        return queries.startChannels({QStringLiteral("Nowhere"), QString()}, done);
    });
    // An unknown name ends in a Failure quoting it instead of an empty channel list.
    EXPECT_EQ(failureText(refused), QStringLiteral("The receiver lists no bouquet named \"Nowhere\""));
}

TEST(GuideQueries, ScheduleCoversTheNext24HoursAndSearchFindsTitlesAcrossChannels)
{
    SimulatedReceiver receiver(enigma2(sim::Enigma2Flavour::OpenWebif12)); // descriptions escaped twice
    GuideQueries queries(receiver.asyncApi);
    const auto [events, failure] = answer<QList<ServiceEvent>>([&](GuideDone<QList<ServiceEvent>> done) {
        // The schedule starts with the event on air at kNow, begun at or before it, and every
        // event starts before kNow + 86400; OpenWebif12 escapes descriptions twice and both levels
        // come back decoded.
        return queries.startSchedule(kAlpenblickHd, kNow, kNow + 24 * 3600, done);
    });
    ASSERT_FALSE(failure) << failureText(failure).toStdString();
    ASSERT_GT(events.size(), 10);
    EXPECT_LE(*events.first().event->start, kNow);
    EXPECT_GT(*events.first().event->start + *events.first().event->duration, kNow);
    for (const ServiceEvent& entry : events)
        EXPECT_LT(*entry.event->start, kNow + 24 * 3600);
    EXPECT_TRUE(events.first().event->longDescription.startsWith(QStringLiteral("Mit Anna & Ben.\nRegie: Jörg <Weiß>")));

    // The search text goes out percent-encoded, "tom & j" as tom%20%26%20j, and matches "Tom &
    // Jerry" on more than one channel but never on Testbild, which has no guide data.
    const auto [hits, searchFailure] = answer<QList<ServiceEvent>>([&](GuideDone<QList<ServiceEvent>> done) {
        return queries.startSearch(QStringLiteral("tom & j"), done);
    });
    ASSERT_FALSE(searchFailure);
    ASSERT_FALSE(hits.isEmpty());
    QSet<QString> channels;
    for (const ServiceEvent& hit : hits) {
        EXPECT_EQ(hit.event->title, QStringLiteral("Tom & Jerry"));
        channels.insert(hit.serviceName);
    }
    EXPECT_GT(channels.size(), 1);
    EXPECT_FALSE(channels.contains(QStringLiteral("Testbild")));
    EXPECT_NE(std::find(receiver.log().begin(), receiver.log().end(), "GET /web/epgsearch?search=tom%20%26%20j -> 200"),
              receiver.log().end());
}

TEST(GuideQueries, ATimerIsSetOnceAndTheBoxsRefusalComesBackAsItsText)
{
    // Recording the same event twice yields one timer: the first call is done with "Timer
    // '<title>' added", the second is refused with the box's conflict text, and the unknown id
    // 99999 is refused too, leaving exactly one timer beginning at the event's start.
    SimulatedReceiver receiver(enigma2(sim::Enigma2Flavour::OpenWebif));
    GuideQueries queries(receiver.asyncApi);
    const auto [events, failure] = answer<QList<ServiceEvent>>([&](GuideDone<QList<ServiceEvent>> done) {
        return queries.startSchedule(kAlpenblickHd, kNow, kNow + 3600, done);
    });
    ASSERT_FALSE(events.isEmpty());
    const Event event = *events.first().event;
    // Only the result value is kept and a request failure is dropped, so these checks see refusals
    // only through done and text.
    const auto record = [&](const QString& id) {
        return answer<enigma2::SimpleResult>([&](GuideDone<enigma2::SimpleResult> done) {
                   return queries.startRecord(kAlpenblickHd, id, done);
               })
            .first;
    };
    const enigma2::SimpleResult added = record(event.id);
    EXPECT_TRUE(added.done);
    EXPECT_EQ(added.text, QStringLiteral("Timer '%1' added").arg(event.title));
    const enigma2::SimpleResult again = record(event.id);
    EXPECT_FALSE(again.done);
    EXPECT_EQ(again.text, QStringLiteral("Conflicting Timer(s) detected! %1").arg(event.title));
    EXPECT_FALSE(record(QStringLiteral("99999")).done);
    ASSERT_EQ(receiver.simulator.state().timers().size(), 1u);
    EXPECT_EQ(receiver.simulator.state().timers().front().begin, *event.start);
}

// On an Enigma1 box the now/next query fails with kNoBouquetGuide and no /web/epg request is sent.
TEST(GuideQueries, AnEnigma1ReceiverHasNoBouquetGuide)
{
    SimulatedReceiver receiver; // Enigma1
    GuideQueries queries(receiver.asyncApi);
    const auto [nowNext, failure] =
        answer<NowNext>([&](GuideDone<NowNext> done) { return queries.startNowNext(kFavourites, done); });
    EXPECT_EQ(failureText(failure), kNoBouquetGuide);
    for (const std::string& line : receiver.log())
        EXPECT_EQ(line.find("/web/epg"), std::string::npos) << line;
}

TEST(GuideQueries, ADroppedRequestNeverReports)
{
    SimulatedReceiver receiver(enigma2(sim::Enigma2Flavour::OpenWebif));
    GuideQueries queries(receiver.asyncApi);
    // The schedule's reply is held by the stall; the handle is reset while it is held, the stall
    // is released and the reply shows in the log, yet the callback must not run.
    receiver.simulator.stallPath("/web/epgservice");
    bool reported = false;
    std::unique_ptr<HttpRequest> request = queries.startSchedule(
        kAlpenblickHd, kNow, kNow + 3600, [&](QList<ServiceEvent>, std::exception_ptr) { reported = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return receiver.log().size() >= 1; }, 5000)); // detection done
    QTest::qWait(300); // the schedule asked, its reply held back
    request.reset();
    receiver.simulator.releaseStalls();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto log = receiver.log();
            return std::any_of(log.begin(), log.end(), [](const std::string& line) { return line.find("epgservice") != std::string::npos; });
        },
        5000));
    // A short extra wait gives a late callback time to run before the check.
    QTest::qWait(100);
    EXPECT_FALSE(reported);
}

// The reader's side: the ways boxes mark a service without guide data, and a command's answer.
TEST(GuideReader, NoGuideDataInEachBoxsMarkingAndCommandAnswers)
{
    // Builds a one-event list for a fixed service whose name carries U+0086 and U+0087 as UTF-8
    // bytes, which the reader strips to "A B". The literal is split after each hex escape because
    // the escape would otherwise also take the following B or b as a hex digit.
    const auto eventOf = [](const char* fields) {
        const QByteArray reply = QByteArray("<e2eventlist><e2event>") + fields
            + "<e2eventservicereference>1:0:1:1:1:1:0:0:0:0:</e2eventservicereference>"
              "<e2eventservicename>A \xc2\x86" "B\xc2\x87</e2eventservicename></e2event></e2eventlist>";
        const ItemList<ServiceEvent> read = enigma2::readServiceEvents(reply, QStringLiteral("x"));
        EXPECT_EQ(read.items.size(), 1);
        EXPECT_EQ(read.items.value(0).serviceName, QStringLiteral("A B"));
        return read.items.value(0).event;
    };
    // Placeholder events count as no event: zero times with an N/A title, None in every field, or
    // a zero start with no title.
    EXPECT_FALSE(eventOf("<e2eventid>None</e2eventid><e2eventstart>0</e2eventstart><e2eventduration>0</e2eventduration>"
                         "<e2eventtitle>N/A</e2eventtitle>"));
    EXPECT_FALSE(eventOf("<e2eventid>None</e2eventid><e2eventstart>None</e2eventstart><e2eventduration>None</e2eventduration>"
                         "<e2eventtitle>None</e2eventtitle>"));
    EXPECT_FALSE(eventOf("<e2eventid>7</e2eventid><e2eventstart>0</e2eventstart><e2eventduration>60</e2eventduration>"));
    // A real event comes back with its twice-escaped title decoded and U+008A turned into a line
    // break.
    const std::optional<Event> event = eventOf(
        "<e2eventid>7</e2eventid><e2eventstart>1765530000</e2eventstart><e2eventduration>900</e2eventduration>"
        "<e2eventtitle>Tom &amp;amp; Jerry</e2eventtitle><e2eventdescriptionextended>a\xc2\x8a" "b</e2eventdescriptionextended>");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->title, QStringLiteral("Tom & Jerry"));
    EXPECT_EQ(event->longDescription, QStringLiteral("a\nb"));

    // The state is trimmed and white space in the state text collapsed, so "Conflict:\n  other\t"
    // becomes "Conflict: other"; a reply without e2simplexmlresult throws Failure.
    const enigma2::SimpleResult refused = enigma2::readSimpleResult(
        "<e2simplexmlresult><e2state>False</e2state><e2statetext>Conflict:\n  other\t</e2statetext></e2simplexmlresult>",
        QStringLiteral("x"));
    EXPECT_FALSE(refused.done);
    EXPECT_EQ(refused.text, QStringLiteral("Conflict: other"));
    EXPECT_TRUE(enigma2::readSimpleResult("<e2simplexmlresult><e2state>\n True\t</e2state></e2simplexmlresult>",
                                          QStringLiteral("x"))
                    .done);
    EXPECT_THROW(enigma2::readSimpleResult("<e2eventlist/>", QStringLiteral("x")), Failure);
}

} // namespace
} // namespace brisklet::test
