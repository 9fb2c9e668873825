// SPDX-License-Identifier: GPL-2.0-or-later
#include "LoopbackRoutes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisklet::sim {
namespace {

// programMapOf zaps the state to the given reference, or keeps the starting channel when the
// reference is empty, and then fetches the map text from the loopback server.
class ProgramMapRouteTest : public ::testing::Test {
protected:
    std::string programMapOf(const std::string& reference)
    {
        if (!reference.empty()) {
            // zapTo must report success, so a mistyped reference fails here instead of silently
            // returning the previous channel's map.
            EXPECT_TRUE(routes_.state().zapTo(reference)) << reference;
        }
        const auto result = routes_.get("/cgi-bin/getPMT");
        EXPECT_TRUE(result);
        // With no reply the result is empty text, and every later comparison against it fails.
        if (!result)
            return {};
        EXPECT_EQ(result->status, 200);
        return result->body;
    }

    LoopbackRoutes routes_;
};

// Four characters at a fixed distance from the first character of a marker, as the program cuts them.
std::string windowAt(const std::string& text, std::size_t marker, std::size_t distance)
{
    // Adding a distance to npos would wrap around, so a missing marker yields a fixed text that
    // never equals a PID.
    return marker == std::string::npos ? "(no marker)" : text.substr(marker + distance, 4);
}

// The text between the first opening and the first closing language tag searched from `from`.
std::string languageFrom(const std::string& text, std::size_t from)
{
    // Both tags are searched from the same start, so the closing tag could come first. close <
    // open + 15 rejects that case, 15 being the length of "<language_code>". With open at 100 and
    // close at 118, the result is substr(115, 3).
    const std::size_t open = text.find("<language_code>", from);
    const std::size_t close = text.find("</language_code>", from);
    if (open == std::string::npos || close == std::string::npos || close < open + 15)
        return "(no language)";
    return text.substr(open + 15, close - open - 15);
}

TEST_F(ProgramMapRouteTest, twoAudioChannelHasTheReceiversShape)
{
    EXPECT_EQ(programMapOf(""),
              "result=+okPMT(0064)program_number=6dca\n"
              "PCR_PID=00ff\n"
              "stream_type=02\n"
              "elementary_PID=00ff\n"
              "stream_type=04\n"
              "elementary_PID=0100\n"
              "descriptor=<ISO_639_language_descriptor><language_code>deu</language_code>"
              "<audio_type>00</audio_type></ISO_639_language_descriptor>\n"
              "stream_type=04\n"
              "elementary_PID=0101\n"
              "descriptor=<ISO_639_language_descriptor><language_code>eng</language_code>"
              "<audio_type>00</audio_type></ISO_639_language_descriptor>\n");
}

TEST_F(ProgramMapRouteTest, standbyAnswersError)
{
    routes_.state().setStandby(true);
    // In standby the whole map is replaced by a single error line.
    EXPECT_EQ(programMapOf(""), "result=ERROR\n");
}

// Every PID and language stands where the program cuts it: "PMT" + 4, "PCR_PID" + 8,
// each stream marker + 30, and the language tags searched from the audio marker + 14,
// the second from the first closing tag + 20.
TEST_F(ProgramMapRouteTest, everyValueStandsAtTheDistanceTheProgramReadsItFrom)
{
    struct Stream {
        std::string type;
        std::string pid;
        std::string language;
    };
    const struct {
        const char* name;
        std::string reference;
        std::string pmt, pcr;
        std::vector<Stream> streams; // video first, then audio in reply order
    } cases[] = {
        {"one MPEG-2 audio", "1:0:1:6d66:437:1:c00000:0:0:0:", "0065", "0200",
         {{"02", "0200", ""}, {"04", "0201", "deu"}}},
        {"two MPEG-2 audio", "1:0:1:6dca:44d:1:c00000:0:0:0:", "0064", "00ff",
         {{"02", "00ff", ""}, {"04", "0100", "deu"}, {"04", "0101", "eng"}}},
        {"one MPEG-1 audio", "1:0:1:2ee3:441:1:c00000:0:0:0:", "0067", "0400",
         {{"02", "0400", ""}, {"03", "0401", "deu"}}},
        {"two MPEG-1 audio", "1:0:1:2ee4:441:1:c00000:0:0:0:", "0068", "0410",
         {{"02", "0410", ""}, {"03", "0411", "deu"}, {"03", "0412", "ita"}}},
        {"MPEG-2 and MPEG-1 audio", "1:0:1:1c2c:40f:1:c00000:0:0:0:", "0069", "0500",
         {{"02", "0500", ""}, {"04", "0501", "deu"}, {"03", "0502", "eng"}}},
        {"three MPEG-2 audio", "1:0:1:3331:3fb:1:c00000:0:0:0:", "006b", "0600",
         {{"02", "0600", ""}, {"04", "0601", "eng"}, {"04", "0602", "fra"}, {"04", "0603", "ita"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = programMapOf(c.reference);
        // Lines end in a bare newline and the text ends with one. A carriage return would shift
        // every fixed distance below.
        EXPECT_EQ(text.find('\r'), std::string::npos);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');

        // Adding 4 skips "PMT(", so "PMT(0064)" yields "0064".
        EXPECT_EQ(windowAt(text, text.find("PMT"), 4), c.pmt);
        // Adding 8 skips "PCR_PID=" and lands on the four hex digits.
        EXPECT_EQ(windowAt(text, text.find("PCR_PID"), 8), c.pcr);

        // Each stream, in order, by its own marker.
        std::size_t marker = 0;
        for (const Stream& stream : c.streams) {
            // Each search starts one past the previous marker, so streams are matched in reply
            // order.
            marker = text.find("stream_type=", marker);
            ASSERT_NE(marker, std::string::npos);
            // Adding 12 skips "stream_type=" and lands on the two-digit type.
            EXPECT_EQ(text.substr(marker + 12, 2), stream.type);
            // Adding 30 is 15 for "stream_type=02" plus its newline, and 15 more for
            // "elementary_PID=".
            EXPECT_EQ(windowAt(text, marker, 30), stream.pid);
            if (!stream.language.empty()) {
                // Adding 14 moves past this stream's type, so the first language tag after it is
                // this stream's own.
                EXPECT_EQ(languageFrom(text, marker + 14), stream.language);
            }
            ++marker;
        }
        // Once the marker is past the last expected stream, no further stream may follow.
        EXPECT_EQ(text.find("stream_type=", marker), std::string::npos) << "a stream too many";

        // The program's own reading: the first two streams of the chosen audio type.
        const std::string audioMarker =
            text.find("stream_type=04") != std::string::npos ? "stream_type=04" : "stream_type=03";
        std::vector<Stream> chosen;
        for (const Stream& stream : c.streams) {
            if ("stream_type=" + stream.type == audioMarker && chosen.size() < 2)
                chosen.push_back(stream);
        }
        const std::size_t a1 = text.find(audioMarker);
        // This search starts 14 past the first marker, so it cannot find the same marker again.
        const std::size_t a2 = text.find(audioMarker, a1 + 14);
        // The video stream must be the first stream of all.
        EXPECT_EQ(text.find("stream_type=02"), text.find("stream_type="));
        EXPECT_EQ(windowAt(text, text.find("stream_type=02"), 30), c.streams.front().pid);
        EXPECT_EQ(windowAt(text, a1, 30), chosen[0].pid);
        // A second audio marker must exist exactly when two streams were chosen.
        ASSERT_EQ(a2 != std::string::npos, chosen.size() == 2);
        if (chosen.size() == 2) {
            EXPECT_EQ(windowAt(text, a2, 30), chosen[1].pid);
            EXPECT_EQ(languageFrom(text, a1 + 14), chosen[0].language);
            const std::size_t e1 = text.find("</language_code>", a1 + 14);
            // Counting 20 from the start of the first closing tag passes its 16 characters, so the
            // next opening tag found belongs to the second chosen stream.
            EXPECT_EQ(languageFrom(text, e1 + 20), chosen[1].language);
        }
    }
}

} // namespace
} // namespace brisklet::sim
