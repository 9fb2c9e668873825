// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/PlayerCommand.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace brisklet;

namespace {

QString text(const char* literal)
{
    return QString::fromUtf8(literal);
}

ProgramMap oneAudio()
{
    return {text("0066"), text("00ff"), text("0100"), false, {}, {}, {}, text("00fe")};
}

ProgramMap twoAudio()
{
    return {text("0066"), text("00ff"), text("0100"), true, text("0101"), text("deu"), text("eng"), text("00fe")};
}

struct ArgumentsCase {
    const char* name;
    ProgramMap map;
    const char* address;
    int audioChannel;
    const char* expected;
};

void PrintTo(const ArgumentsCase& c, std::ostream* out)
{
    *out << c.name;
}

class BuildPlayerArgumentsTable : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(BuildPlayerArgumentsTable, JoinsAddressPidsAndAudioTrack)
{
    const ArgumentsCase& c = GetParam();
    EXPECT_EQ(BuildPlayerArguments(c.map, text(c.address), c.audioChannel), text(c.expected));
}

const ArgumentsCase kArgumentsCases[] = {
    {"OneAudioStreamFourPids", oneAudio(), "192.168.0.12", 0,
     "http://192.168.0.12:31339/0,0066,00ff,0100,00fe --audio-track 0"},
    // With one stream there is no choice: whatever channel is passed, the first track plays.
    {"OneAudioStreamIgnoresTheChannel", oneAudio(), "192.168.0.12", 1,
     "http://192.168.0.12:31339/0,0066,00ff,0100,00fe --audio-track 0"},
    {"TwoAudioStreamsFirstChosen", twoAudio(), "dreambox", 0,
     "http://dreambox:31339/0,0066,00ff,0100,0101,00fe --audio-track 0"},
    {"TwoAudioStreamsSecondChosen", twoAudio(), "dreambox", 1,
     "http://dreambox:31339/0,0066,00ff,0100,0101,00fe --audio-track 1"},
    {"EmptyMapGivesEmptyPids", ProgramMap{}, "10.0.0.2", 0, "http://10.0.0.2:31339/0,,,, --audio-track 0"},
    {"AddressUsedAsTyped", oneAudio(), " box name", 0,
     "http:// box name:31339/0,0066,00ff,0100,00fe --audio-track 0"},
    {"ShortPidsKeptAsCut", {text("66)p"), text("ff\ns"), text("1"), false, {}, {}, {}, text("")}, "h", 0,
     "http://h:31339/0,66)p,ff\ns,1, --audio-track 0"},
};

INSTANTIATE_TEST_SUITE_P(Maps, BuildPlayerArgumentsTable, ::testing::ValuesIn(kArgumentsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TranscodeOptions initialChoices()
{
    TranscodeOptions options;
    options.outputMethod = text("http");
    options.encapsulation = text("asf");
    options.videoCodec = text("DIV3");
    options.videoBitrate = text("128");
    options.scale = text("0.5");
    options.audioCodec = text("mp3");
    options.audioBitrate = text("64");
    options.channels = text("2");
    return options;
}

TEST(BuildTranscodeChain, InitialChoicesWithEmptyDestinationGiveALoneColon)
{
    EXPECT_EQ(BuildTranscodeChain(initialChoices()),
              text("--sout=#transcode{vcodec=DIV3,vb=128,scale=0.5,acodec=mp3,ab=64,channels=2}"
                   ":duplicate{dst=std{access=http,mux=asf,url=:}}"));
}

TEST(BuildTranscodeChain, EveryControlLandsInItsOwnPlace)
{
    // Distinct texts for all ten controls catch any two of them swapped.
    const TranscodeOptions options{text("a-access"), text("b-address"), text("c-port"), text("d-mux"),
                                   text("e-vcodec"), text("f-vb"), text("g-scale"), text("h-acodec"),
                                   text("i-ab"), text("j-channels")};
    EXPECT_EQ(BuildTranscodeChain(options),
              text("--sout=#transcode{vcodec=e-vcodec,vb=f-vb,scale=g-scale,acodec=h-acodec,ab=i-ab,"
                   "channels=j-channels}:duplicate{dst=std{access=a-access,mux=d-mux,url=b-address:c-port}}"));
}

TEST(BuildTranscodeChain, TypedValuesGoInAsTyped)
{
    TranscodeOptions options = initialChoices();
    options.videoCodec = text("h264 ");
    options.scale = text("1.50");
    options.destinationAddress = text("239.0.0.1");
    options.destinationPort = text("1234");
    EXPECT_EQ(BuildTranscodeChain(options),
              text("--sout=#transcode{vcodec=h264 ,vb=128,scale=1.50,acodec=mp3,ab=64,channels=2}"
                   ":duplicate{dst=std{access=http,mux=asf,url=239.0.0.1:1234}}"));
}

TEST(ComposePlayerCommandLine, CommandNoRecentListArguments)
{
    // The player keeps no list of recent addresses, which would hold a stream's password.
    const QString command = text("\"/usr/bin/vlc\" --started-from-file");
    EXPECT_EQ(ComposePlayerCommandLine(command, text("http://h:31339/0,1,2,3,4 --audio-track 0")),
              text("\"/usr/bin/vlc\" --started-from-file --no-qt-recentplay http://h:31339/0,1,2,3,4 --audio-track 0"));
}

} // namespace

TEST(BuildStreamUrl, Enigma2ServiceStreamsByItsReferenceOnPort8001)
{
    struct Case {
        const char* name;
        QString reference;
        QString user;
        QString password;
        QString url;
    };
    const Case cases[] = {
        {"plain", "1:0:19:283D:3FB:1:C00000:0:0:0:", {}, {}, "http://box:8001/1:0:19:283D:3FB:1:C00000:0:0:0:"},
        {"credentials_encoded", "1:0:1:1:1:1:C00000:0:0:0:", "root", "p#ss@w:rd/x",
         "http://root:p%23ss%40w%3Ard%2Fx@box:8001/1:0:1:1:1:1:C00000:0:0:0:"},
        {"blanks_in_a_reference_encoded", "4097:0:1:0:0:0:0:0:0:0:http%3a//x/a b:Name", {}, {},
         "http://box:8001/4097:0:1:0:0:0:0:0:0:0:http%253a//x/a%20b:Name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramMap map;
        map.PmtPid = QStringLiteral("0064");
        map.ServiceReference = c.reference;
        EXPECT_EQ(BuildStreamUrl(map, QStringLiteral("box"), c.user, c.password), c.url);
    }
    ProgramMap twoTracks;
    twoTracks.ServiceReference = QStringLiteral("1:0:1:1:1:1:C00000:0:0:0:");
    twoTracks.HasSecondAudio = true;
    EXPECT_EQ(BuildPlayerArguments(twoTracks, QStringLiteral("box"), 1),
              QStringLiteral("http://box:8001/1:0:1:1:1:1:C00000:0:0:0: --audio-track 1"));
}
