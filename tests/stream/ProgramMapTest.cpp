// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/ProgramMap.h"
#include "stream/ProgramMapReply.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace brisklet;
namespace reply = brisklet::pmtreply;

namespace brisklet {
void PrintTo(const ProgramMap& map, std::ostream* out)
{
    *out << "{PmtPid ";
    ::PrintTo(map.PmtPid, out);
    *out << ", VideoPid ";
    ::PrintTo(map.VideoPid, out);
    *out << ", AudioPid1 ";
    ::PrintTo(map.AudioPid1, out);
    *out << ", HasSecondAudio " << map.HasSecondAudio << ", AudioPid2 ";
    ::PrintTo(map.AudioPid2, out);
    *out << ", AudioLanguage1 ";
    ::PrintTo(map.AudioLanguage1, out);
    *out << ", AudioLanguage2 ";
    ::PrintTo(map.AudioLanguage2, out);
    *out << ", PcrPid ";
    ::PrintTo(map.PcrPid, out);
    *out << '}';
}
} // namespace brisklet

namespace {

QString text(const char* literal)
{
    return QString::fromUtf8(literal);
}

// A channel as the receiver lists it: PMT 0066, PCR 00ff, video 00ff, then the given audio streams.
QString channelReply(std::vector<reply::Stream> audio)
{
    reply::Program program{0x6dca, 0x0066, 0x00ff, {{reply::kVideoMpeg2, 0x00ff, {}}}};
    for (auto& stream : audio)
        program.streams.push_back(std::move(stream));
    return QString::fromStdString(reply::formatProgramMapReply(program));
}

// Two MPEG-2 audio streams 0100 and 0101, each followed by the given descriptor text.
QString twoStreams(const char* descriptor1, const char* descriptor2)
{
    return text("result=+okPMT(0066)program_number=6dca\nPCR_PID=00ff\nstream_type=02\nelementary_PID=00ff\n"
                "stream_type=04\nelementary_PID=0100\n")
        + text(descriptor1) + text("stream_type=04\nelementary_PID=0101\n") + text(descriptor2);
}

ProgramMap singleAudio(const char* audioPid)
{
    return {text("0066"), text("00ff"), text(audioPid), false, {}, {}, {}, text("00ff")};
}

ProgramMap twoAudio(const char* pid1, const char* pid2, const char* language1, const char* language2)
{
    return {text("0066"), text("00ff"), text(pid1), true, text(pid2), text(language1), text(language2), text("00ff")};
}

struct ParseCase {
    const char* name;
    QString reply;
    ProgramMap expected;
};

void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << c.name;
}

class ParseProgramMapTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseProgramMapTable, CutsTheExpectedFields)
{
    EXPECT_EQ(ParseProgramMap(GetParam().reply), GetParam().expected);
}

// The layout the simulator writes, spelled out once by hand so the builder cannot drift from it.
const char* const kLiteralTwoLanguageReply =
    "result=+okPMT(0066)program_number=6dca\n"
    "PCR_PID=00ff\n"
    "stream_type=02\n"
    "elementary_PID=00ff\n"
    "stream_type=04\n"
    "elementary_PID=0100\n"
    "descriptor=<ISO_639_language_descriptor><language_code>deu</language_code><audio_type>00</audio_type></ISO_639_language_descriptor>\n"
    "stream_type=04\n"
    "elementary_PID=0101\n"
    "descriptor=<ISO_639_language_descriptor><language_code>eng</language_code><audio_type>00</audio_type></ISO_639_language_descriptor>\n";

const ParseCase kParseCases[] = {
    {"ReceiverLayoutSpelledOut", text(kLiteralTwoLanguageReply), twoAudio("0100", "0101", "deu", "eng")},
    {"OneMpeg2AudioStream", channelReply({{reply::kAudioMpeg2, 0x0100, "deu"}}), singleAudio("0100")},
    {"TwoMpeg2AndTwoMpeg1TakeTheMpeg2Pair",
     channelReply({{reply::kAudioMpeg1, 0x0102, "fra"}, {reply::kAudioMpeg1, 0x0103, "ita"},
                   {reply::kAudioMpeg2, 0x0100, "deu"}, {reply::kAudioMpeg2, 0x0101, "eng"}}),
     twoAudio("0100", "0101", "deu", "eng")},
    {"OneMpeg2AndTwoMpeg1GiveASingleStream",
     channelReply({{reply::kAudioMpeg1, 0x0102, "fra"}, {reply::kAudioMpeg2, 0x0100, "deu"},
                   {reply::kAudioMpeg1, 0x0103, "ita"}}),
     singleAudio("0100")},
    {"TwoMpeg1OnlyWithLanguages",
     channelReply({{reply::kAudioMpeg1, 0x0102, "fra"}, {reply::kAudioMpeg1, 0x0103, "ita"}}),
     twoAudio("0102", "0103", "fra", "ita")},
    {"OneMpeg1Only", channelReply({{reply::kAudioMpeg1, 0x0102, "fra"}}), singleAudio("0102")},
    {"NoAudioStream", channelReply({}), singleAudio("")},
    {"ThreeOfTheChosenTypeGiveTheFirstTwo",
     channelReply({{reply::kAudioMpeg2, 0x0100, "deu"}, {reply::kAudioMpeg2, 0x0101, "eng"},
                   {reply::kAudioMpeg2, 0x0104, "fra"}}),
     twoAudio("0100", "0101", "deu", "eng")},
    {"LanguageCodesKeepTheirLetterCase",
     channelReply({{reply::kAudioMpeg2, 0x0100, "Fra"}, {reply::kAudioMpeg2, 0x0101, "eNg"}}),
     twoAudio("0100", "0101", "Fra", "eNg")},
    // The second code is the next language element behind the first one, wherever the
    // second stream of the chosen type stands: here an MPEG-1 stream comes between.
    {"SecondLanguageIsTheNextElementNotTheSecondStreams",
     channelReply({{reply::kAudioMpeg2, 0x0100, "deu"}, {reply::kAudioMpeg1, 0x0103, "ita"},
                   {reply::kAudioMpeg2, 0x0101, "eng"}}),
     twoAudio("0100", "0101", "deu", "ita")},
    {"SecondStreamWithoutDescriptorTakesNoCode",
     channelReply({{reply::kAudioMpeg2, 0x0100, "deu"}, {reply::kAudioMpeg2, 0x0101, ""}}),
     twoAudio("0100", "0101", "deu", "")},
    // A window holding anything but hexadecimal digits is no PID: the characters behind a short
    // PID, or a reply that would add or merge player arguments.
    {"ShortPidsCountAsEmpty",
     text("result=+okPMT(66)program_number=6dca\nPCR_PID=ff\nstream_type=02\nelementary_PID=ff\n"
          "stream_type=04\nelementary_PID=100\n"),
     {}},
    {"ArgumentsInPidWindowsCountAsEmpty",
     text("result=+okPMT( -f )\nPCR_PID=\" -Z\nstream_type=02\nelementary_PID=--vo\n"
          "stream_type=04\nelementary_PID=01 1\n"),
     {}},
    {"UpperCaseHexDigitsAreKept",
     text("result=+okPMT(0A6F)program_number=6dca\nPCR_PID=00FF\n"),
     {text("0A6F"), {}, {}, false, {}, {}, {}, text("00FF")}},
    {"MarkersInAnotherLetterCaseAreNotFound",
     text("result=+okpmt(0066)program_number=6dca\npcr_pid=00ff\nSTREAM_TYPE=02\nelementary_PID=00ff\n"
          "Stream_type=04\nelementary_PID=0100\nstream_Type=03\nelementary_PID=0101\n"),
     {}},
    {"PmtInsideALongerWordCounts",
     text("error=NOPMTXABCD\nresult=+okPMT(0066)program_number=6dca\nPCR_PID=00ff\n"),
     {text("ABCD"), {}, {}, false, {}, {}, {}, text("00ff")}},
    {"EmptyReply", QString(), {}},
    {"StandbyReplyHasNoProgram", text(reply::kStandbyProgramMapReply), {}},
    {"ErrorPageHasNoProgram", text("<html><body>401 Unauthorized: access denied</body></html>"), {}},
    {"ReplyEndingInsidePmtWindow", text("result=+okPMT(00"), {text("00"), {}, {}, false, {}, {}, {}, {}}},
    {"ReplyEndingWhereAWindowStarts", text("result=+okPMT("), {}},
    {"ReplyEndingInsideVideoWindow",
     text("result=+okPMT(0066)program_number=6dca\nPCR_PID=00ff\nstream_type=02\nelementary_PID=0"),
     {text("0066"), text("0"), {}, false, {}, {}, {}, text("00ff")}},
    {"ReplyEndingInsideSecondAudioWindow",
     text("stream_type=04\nelementary_PID=0100\nstream_type=04\nelementary_PID=01"),
     {{}, {}, text("0100"), true, text("01"), {}, {}, {}}},
    {"CrLfLineEndsShiftStreamPids",
     text("result=+okPMT(0066)\r\nPCR_PID=00ff\r\nstream_type=02\r\nelementary_PID=00ff\r\n"),
     {text("0066"), {}, {}, false, {}, {}, {}, text("00ff")}},
    {"LanguageTagsNeverClosed",
     twoStreams("descriptor=<language_code>deu\n", "descriptor=<language_code>eng\n"),
     twoAudio("0100", "0101", "", "")},
    {"ClosingTagBeforeOpeningTag",
     twoStreams("descriptor=</language_code>x<language_code>deu\n", "descriptor=<language_code>eng</language_code>\n"),
     twoAudio("0100", "0101", "", "eng")},
    // An element left open runs to the next closing tag; nothing is read beyond the reply.
    {"FirstLanguageElementLeftOpen",
     twoStreams("descriptor=<language_code>deu\n", "descriptor=<language_code>eng</language_code>\n"),
     twoAudio("0100", "0101",
              "deu\nstream_type=04\nelementary_PID=0101\ndescriptor=<language_code>eng", "")},
    // The second element is looked for from four characters behind the first closing tag: one
    // that begins three behind that tag is passed over, one that begins four behind is taken.
    {"SecondElementThreeBehindTheFirstIsPassedOver",
     twoStreams("descriptor=<language_code>deu</language_code>123<language_code>fra</language_code>\n",
                "descriptor=<language_code>eng</language_code>\n"),
     twoAudio("0100", "0101", "deu", "")},
    {"SecondElementFourBehindTheFirstIsTaken",
     twoStreams("descriptor=<language_code>deu</language_code>1234<language_code>fra</language_code>\n",
                "descriptor=<language_code>eng</language_code>\n"),
     twoAudio("0100", "0101", "deu", "fra")},
    {"OnlyOpeningTagAtTheVeryEnd", twoStreams("", "<language_code>"), twoAudio("0100", "0101", "", "")},
};

INSTANTIATE_TEST_SUITE_P(Replies, ParseProgramMapTable, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
