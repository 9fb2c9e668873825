// SPDX-License-Identifier: GPL-2.0-or-later
// The simulator's guide and timer pages: a guide that follows the receiver's clock, texts in
// each kind of box's own escaping, a channel without guide data, and the timers it holds.

#include "sim/Simulator.h"

#include <httplib.h>

#include <gtest/gtest.h>
#include <atomic>
#include <regex>

using namespace brisklet::sim;

namespace {

// The favourites bouquet reference, already percent-encoded for use as a bRef value.
const std::string kFavourites =
    "1%3A7%3A1%3A0%3A0%3A0%3A0%3A0%3A0%3A0%3AFROM%20BOUQUET%20%22userbouquet.33fc5.tv%22%20ORDER%20BY%20bouquet";
// A service that has guide data. It is sent unencoded as an sRef value.
const std::string kAlpenblickHd = "1:0:1:6DCA:44D:1:C00000:0:0:0:";

// Collects every all-digit value inside the given tag, in reply order. Values such as "None" do
// not match, so a tag can yield fewer numbers than there are entries.
std::vector<long long> numbers(const std::string& reply, const std::string& tag)
{
    std::vector<long long> found;
    const std::regex pattern("<" + tag + ">([0-9]+)</" + tag + ">");
    for (auto it = std::sregex_iterator(reply.begin(), reply.end(), pattern); it != std::sregex_iterator(); ++it)
        found.push_back(std::stoll((*it)[1]));
    return found;
}

// Each Box owns a simulator whose clock reads now, so a test moves the receiver's time by storing
// into now. The declaration order matters: now must exist before the simulator, and the client
// needs httpPort() from a simulator that is already built.
struct Box {
    explicit Box(Enigma2Flavour flavour)
        : simulator(SimulatorOptions{.dialect = Dialect::Enigma2, .flavour = flavour, .clock = [this] { return now.load(); }})
    {
    }
    std::string body(const std::string& target)
    {
        // The DreamOS rules want a session id with every page; the others ignore it.
        const std::string session = "sessionid=7c9e6679-7425-40de-944b-e07fc1f90ae7";
        // Joins the session id with "?" or "&", depending on whether the target already has a
        // query.
        const auto reply = client.Get(target + (target.find('?') == std::string::npos ? "?" : "&") + session);
        return reply && reply->status == 200 ? reply->body : "(status " + std::to_string(reply ? reply->status : 0) + ")";
    }
    // The clock may be read from the simulator's own threads while the test stores a new time.
    std::atomic<long long> now{1'765'530'303};
    Simulator simulator;
    httplib::Client client{"127.0.0.1", simulator.httpPort()};
};

} // namespace

TEST(EpgRoutes, TheGuideFollowsTheReceiversClockFor24Hours)
{
    Box box(Enigma2Flavour::OpenWebif);
    const std::string schedule = box.body("/web/epgservice?sRef=" + kAlpenblickHd);
    const std::vector<long long> starts = numbers(schedule, "e2eventstart");
    const std::vector<long long> lengths = numbers(schedule, "e2eventduration");
    // More than ten events must cover the day. The first event must contain now, and the last must
    // reach at least 24 hours past it.
    ASSERT_GT(starts.size(), 10u);
    ASSERT_EQ(starts.size(), lengths.size());
    EXPECT_LE(starts.front(), box.now.load());
    EXPECT_GT(starts.front() + lengths.front(), box.now.load());
    EXPECT_LT(starts.back(), box.now.load() + 24 * 3600);
    EXPECT_GE(starts.back() + lengths.back(), box.now.load() + 24 * 3600);
    // Events follow one another with no gap and no overlap: each start equals the previous start
    // plus its duration.
    for (std::size_t i = 1; i < starts.size(); ++i)
        EXPECT_EQ(starts[i], starts[i - 1] + lengths[i - 1]);

    // The same events, ids and all, as the clock moves on: the one running then is listed first.
    const long long nextStart = starts[1];
    const std::vector<long long> ids = numbers(schedule, "e2eventid");
    // One second past the second event's start puts the clock inside that event and past the end
    // of the first.
    box.now = nextStart + 1;
    const std::string later = box.body("/web/epgnow?bRef=" + kFavourites);
    EXPECT_EQ(numbers(later, "e2eventstart").front(), nextStart);
    EXPECT_EQ(numbers(later, "e2eventid").front(), ids[1]);
}

TEST(EpgRoutes, EachKindOfBoxWritesTextsAndMissingGuideDataItsOwnWay)
{
    struct Case {
        Enigma2Flavour flavour;
        const char* description; // the extended text of every generated event, as written
        const char* noEvent;     // Testbild's entry
        bool nowNextTogether;
    };
    // The expected bytes for each flavour. OpenWebif12 escapes already escaped entities a second
    // time. Every flavour but the first writes the line break as the byte pair C2 8A instead of a
    // newline.
    const Case cases[] = {
        {Enigma2Flavour::OpenWebif, "Mit Anna &amp; Ben.\nRegie: Jörg &lt;Weiß&gt;", "<e2eventtitle>N/A</e2eventtitle>", true},
        {Enigma2Flavour::OpenWebif12, "Mit Anna &amp;amp; Ben.\xc2\x8aRegie: Jörg &amp;lt;Weiß&amp;gt;",
         "<e2eventtitle>N/A</e2eventtitle>", true},
        {Enigma2Flavour::DreamOs, "Mit Anna &amp; Ben.\xc2\x8aRegie: Jörg &lt;Weiß&gt;", "<e2eventstart>None</e2eventstart>",
         false},
        {Enigma2Flavour::WebIf2011, "Mit Anna &amp; Ben.\xc2\x8aRegie: Jörg &lt;Weiß&gt;", "<e2eventtitle>None</e2eventtitle>",
         false},
    };
    for (const Case& each : cases) {
        // The flavour's name labels each failure, so the failing case is known.
        SCOPED_TRACE(shapeOf(each.flavour).name);
        Box box(each.flavour);
        const std::string now = box.body("/web/epgnow?bRef=" + kFavourites);
        EXPECT_NE(now.find(each.description), std::string::npos) << now;
        EXPECT_NE(now.find(each.noEvent), std::string::npos);
        EXPECT_EQ(now.find("1:512:"), std::string::npos); // the hidden entry takes no part
        // The rfind at 0 checks for the helper's "(status 404)" text. Flavours without
        // nowNextTogether must answer 404 to epgnownext, and the others must not.
        EXPECT_EQ(box.body("/web/epgnownext?bRef=" + kFavourites).rfind("(status 404)", 0) == 0, !each.nowNextTogether);
        // A lower-case search word finds the title, with the ampersand escaped once in every
        // flavour.
        EXPECT_NE(box.body("/web/epgsearch?search=tom").find("<e2eventtitle>Tom &amp; Jerry</e2eventtitle>"), std::string::npos);
    }
}

TEST(EpgRoutes, ATimerFromAnEventIsListedAndAnOverlappingOneRefused)
{
    Box box(Enigma2Flavour::OpenWebif);
    const std::string schedule = box.body("/web/epgservice?sRef=" + kAlpenblickHd);
    // Takes the third event, whose start is still ahead of the clock. at() throws if fewer than
    // three ids came back.
    const std::string id = std::to_string(numbers(schedule, "e2eventid").at(2));
    const std::string add = "/web/timeraddbyeventid?sRef=" + kAlpenblickHd + "&eventid=" + id;
    EXPECT_NE(box.body(add).find("<e2state>True</e2state>"), std::string::npos);
    // The same add a second time overlaps the timer just made, so it is refused with a conflict
    // message.
    EXPECT_NE(box.body(add).find("Conflicting Timer(s) detected!"), std::string::npos);
    // An id that is not in the guide is reported in the reply body; the request still answers 200.
    EXPECT_NE(box.body("/web/timeraddbyeventid?sRef=" + kAlpenblickHd + "&eventid=1").find("EventId not found"),
              std::string::npos);
    const std::string timers = box.body("/web/timerlist");
    // Only one timer is held afterwards. It carries the event's id and begins at the event's
    // start.
    EXPECT_EQ(numbers(timers, "e2eit"), std::vector<long long>{std::stoll(id)});
    EXPECT_EQ(numbers(timers, "e2timebegin").front(), numbers(schedule, "e2eventstart").at(2));
}
