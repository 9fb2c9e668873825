// SPDX-License-Identifier: GPL-2.0-or-later
#include "LoopbackRoutes.h"

#include <gtest/gtest.h>

#include <string>

namespace brisklet::sim {
namespace {

// The trailing colon is required: without it the root gives an empty body.
const std::string kRoot = "4097:7:0:6:0:0:0:0:0:0:";
// A bouquet reference carries its file path after the last colon, and the route matches the path
// too.
const std::string kFavourites = "4097:7:0:33fc5:0:0:0:0:0:0:/var/tuxbox/config/enigma/userbouquet.33fc5.tv";
const std::string kRegional = "4097:7:0:33fc6:0:0:0:0:0:0:/var/tuxbox/config/enigma/userbouquet.33fc6.tv";

class ServiceRoutesTest : public ::testing::Test {
protected:
    httplib::Result get(const std::string& target) { return routes_.get(target); }

    // A failed connection is recorded and turned into "(no reply)", which no expected body equals.
    std::string body(const std::string& target)
    {
        const auto result = get(target);
        EXPECT_TRUE(result) << target;
        return result ? result->body : std::string("(no reply)");
    }

    LoopbackRoutes routes_;
    // This reference is bound after routes_, which is declared first and so is built first.
    ReceiverState& state_ = routes_.state();
};

TEST_F(ServiceRoutesTest, bouquetRootListsEveryBouquetAsReferenceAndName)
{
    const auto result = get("/cgi-bin/getServices?ref=" + kRoot);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), "text/plain");
    // One line per bouquet, reference;name, in plain text, with names such as "Sport & Music" left
    // unescaped.
    EXPECT_EQ(result->body,
              kFavourites + ";Favourites\n" + kRegional + ";Regional\n"
                  + "4097:7:0:33fc7:0:0:0:0:0:0:/var/tuxbox/config/enigma/userbouquet.33fc7.tv;Sport & Music\n");
}

TEST_F(ServiceRoutesTest, bouquetListsItsChannelsAndMarkerLinesInOrder)
{
    // Marker lines carry only a name; channel lines add a provider and a position, and all keep
    // the bouquet's order.
    EXPECT_EQ(body("/cgi-bin/getServices?ref=" + kRegional),
              "1:64:0:0:0:0:0:0:0:0:;Norden\n"
              "1:0:1:6d66:437:1:c00000:0:0:0:;Nordsee Eins;Nordsee Media;19.2E\n"
              "1:0:1:6d67:437:1:c00000:0:0:0:;Nordsee Eins Regional;Nordsee Media;19.2E\n"
              "1:64:0:0:0:0:0:0:0:0:;Sueden\n"
              "1:0:1:6dca:44d:1:c00000:0:0:0:;Alpenblick HD;Alpen Media;19.2E\n"
              "1:0:1:445c:453:1:c00000:0:0:0:;Alpenblick;Alpen Media;19.2E\n"
              "1:0:1:2ee3:441:1:c00000:0:0:0:;Radio Stadtfunk TV;Stadtfunk;19.2E\n");
}

TEST_F(ServiceRoutesTest, bouquetReferenceIsFoundRawAndEncoded)
{
    const std::string expected = body("/cgi-bin/getServices?ref=" + kFavourites);
    // Checks that the baseline is not empty; otherwise the comparisons below would pass with an
    // empty reply on both sides.
    ASSERT_NE(expected.find("Alpenblick HD"), std::string::npos);

    const struct {
        const char* name;
        std::string target;
    } cases[] = {
        {"percent-encoded", "/cgi-bin/getServices?ref=4097%3A7%3A0%3A33fc5%3A0%3A0%3A0%3A0%3A0%3A0%3A%2Fvar%2Ftuxbox%2F"
                            "config%2Fenigma%2Fuserbouquet.33fc5.tv"},
        {"after another parameter", "/cgi-bin/getServices?x=1&ref=" + kFavourites},
    };
    for (const auto& c : cases)
        EXPECT_EQ(body(c.target), expected) << c.name;
}

// Every reference that is neither the root nor a full bouquet gets a 200 answer with an empty
// body, never an error status.
TEST_F(ServiceRoutesTest, anythingButTheRootOrABouquetGivesAnEmptyBody)
{
    const struct {
        const char* name;
        std::string target;
    } cases[] = {
        {"channel reference", "/cgi-bin/getServices?ref=1:0:1:6dca:44d:1:c00000:0:0:0:"},
        {"bouquet without its path", "/cgi-bin/getServices?ref=4097:7:0:33fc5:0:0:0:0:0:0:"},
        {"root without its closing colon", "/cgi-bin/getServices?ref=4097:7:0:6:0:0:0:0:0:0"},
        {"empty reference", "/cgi-bin/getServices?ref="},
        {"no reference", "/cgi-bin/getServices"},
    };
    for (const auto& c : cases) {
        const auto result = get(c.target);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->status, 200) << c.name;
        EXPECT_EQ(result->body, "") << c.name;
    }
}

TEST_F(ServiceRoutesTest, zapSwitchesTheChannelAndTheProgramMapFollows)
{
    // Before any zap, the starting channel's map is served.
    ASSERT_NE(body("/cgi-bin/getPMT").find("PMT(0064)program_number=6dca"), std::string::npos);
    // The stream generation must rise when the channel actually changes.
    const std::uint64_t before = state_.streamGeneration();

    const auto result = get("/cgi-bin/zapTo?path=1:0:1:2b66:3f9:1:c00000:0:0:0:");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 204);
    EXPECT_EQ(result->body, "");
    ASSERT_TRUE(state_.currentChannel());
    EXPECT_EQ(state_.currentChannel()->name, "Kanal Sieben");
    EXPECT_GT(state_.streamGeneration(), before);

    const std::string map = body("/cgi-bin/getPMT");
    EXPECT_NE(map.find("PMT(0066)program_number=2b66\nPCR_PID=0300\n"), std::string::npos) << map;
    EXPECT_NE(map.find("stream_type=04\nelementary_PID=0302\n"), std::string::npos) << map;
}

TEST_F(ServiceRoutesTest, zapToAnUnknownChannelStillAnswers204AndChangesNothing)
{
    const std::uint64_t before = state_.streamGeneration();
    // Each case sends an unknown, empty or missing path. All must answer 204 with no body and
    // leave both the channel and the generation unchanged.
    for (const std::string target : {"/cgi-bin/zapTo?path=1:0:1:ffff:1:1:c00000:0:0:0:", "/cgi-bin/zapTo?path=",
                                     "/cgi-bin/zapTo"}) {
        const auto result = get(target);
        ASSERT_TRUE(result) << target;
        EXPECT_EQ(result->status, 204) << target;
        EXPECT_EQ(result->body, "") << target;
    }
    EXPECT_EQ(state_.currentChannel()->name, "Alpenblick HD");
    EXPECT_EQ(state_.streamGeneration(), before);
}

TEST_F(ServiceRoutesTest, zapAcceptsAnEncodedReference)
{
    // The percent-encoded colons are decoded before the channel lookup.
    const auto result = get("/cgi-bin/zapTo?path=1%3A0%3A1%3A1c2c%3A40f%3A1%3Ac00000%3A0%3A0%3A0%3A");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 204);
    EXPECT_EQ(state_.currentChannel()->name, "Sport Arena");
}

} // namespace
} // namespace brisklet::sim
