// SPDX-License-Identifier: GPL-2.0-or-later
// Enigma2 receivers' /web/ replies, in the shapes their templates give, turned into the texts
// the Enigma1 rules read: a table per path, with the marker, empty, standby and malformed
// replies beside the ordinary ones.

#include "receiver/Enigma2Replies.h"
#include "receiver/ServiceList.h"
#include "stream/AudioChoice.h"
#include "stream/ProgramMap.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace brisklet;
using namespace brisklet::enigma2;

namespace {

// Prefixes the UTF-8 XML declaration that the templated replies carry; the without_declaration
// device-info case shows a reply reads the same without it.
QString xml(const char* body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + QString::fromUtf8(body);
}

// Builds one e2service element as bouquet and channel lists nest it. The reference and name go in
// verbatim, so entities such as &amp;, &quot; or &#10; in the arguments reach the reader still
// escaped, which the decoding cases rely on.
QString service(const char* reference, const char* name)
{
    return QStringLiteral("\t<e2service>\n\t\t<e2servicereference>%1</e2servicereference>\n"
                          "\t\t<e2servicename>%2</e2servicename>\n\t</e2service>\n")
        .arg(QString::fromUtf8(reference), QString::fromUtf8(name));
}

// Wraps any number of service() elements, none included, in an e2servicelist root; with no entries
// it gives the well-formed empty list that the empty cases expect to become an empty string rather
// than no value.
QString serviceList(std::initializer_list<QString> services)
{
    QString body = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<e2servicelist>\n");
    for (const QString& entry : services)
        body += entry;
    return body + QStringLiteral("</e2servicelist>\n");
}

// Leaves e2servicename and e2servicelist unclosed, and both list readers given it are expected to
// return std::nullopt.
const char* const kMalformed = "<e2servicelist><e2service><e2servicename>Das Erste</e2service>";
// An HTML 404 page as a web server returns for a missing /web/deviceinfo; isDeviceInfo answers
// false for it and bouquetLines std::nullopt.
const char* const kHtml404 = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n<html><head><title>404 Not Found</title>"
                             "</head><body><h1>Not Found</h1><p>The requested URL /web/deviceinfo was not found.</p></body></html>\n";

} // namespace

// Only a reply built around an e2deviceinfo element counts as Enigma2, with or without the XML
// declaration; the bare word as plain text, another e2 element such as e2abouts, an empty body and
// HTML pages all answer false.
TEST(Enigma2Replies, DeviceInfoAloneMeansEnigma2)
{
    struct Case {
        const char* name;
        QString reply;
        bool enigma2;
    };
    const Case cases[] = {
        {"openwebif", xml("<e2deviceinfo>\n\t<e2webifversion>OWIF 1.5.2</e2webifversion>\n</e2deviceinfo>\n"), true},
        {"without_declaration", QStringLiteral("<e2deviceinfo><e2webifversion>1.9.1</e2webifversion></e2deviceinfo>"), true},
        {"html_404_page", QString::fromUtf8(kHtml404), false},
        {"empty_404", QString(), false},
        {"other_e2_reply", xml("<e2abouts><e2about></e2about></e2abouts>"), false},
        {"plain_text", QStringLiteral("e2deviceinfo"), false},
        {"enigma1_error_page", QStringLiteral("<html><body>Error: file not found</body></html>"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The trace adds the case name to any failure, so a failing row of the table can be found.
        EXPECT_EQ(isDeviceInfo(c.reply), c.enigma2);
    }
}

// Each bouquet becomes "reference;name\n" with entities decoded in both fields (&quot; to a quote,
// &amp; to &), and a numeric line feed &#10; in a name becomes a space so a bouquet stays on one
// line. An empty list gives an empty string, while malformed XML or an HTML page gives
// std::nullopt, so "no bouquets" and "unreadable" stay apart.
TEST(Enigma2Replies, BouquetsBecomeReferenceAndNameLines)
{
    struct Case {
        const char* name;
        QString reply;
        std::optional<QString> lines;
    };
    const Case cases[] = {
        {"ordinary",
         serviceList({service("1:7:1:0:0:0:0:0:0:0:FROM BOUQUET &quot;userbouquet.favourites.tv&quot; ORDER BY bouquet",
                              "Favourites"),
                      service("1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.sport.tv\" ORDER BY bouquet", "Sport &amp; Music")}),
         QStringLiteral("1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.favourites.tv\" ORDER BY bouquet;Favourites\n"
                        "1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.sport.tv\" ORDER BY bouquet;Sport & Music\n")},
        {"empty", serviceList({}), QString()},
        {"name_with_line_break", serviceList({service("1:7:1:0:0:0:0:0:0:0:X", "Two&#10;Lines")}),
         QStringLiteral("1:7:1:0:0:0:0:0:0:0:X;Two Lines\n")},
        {"malformed", QString::fromUtf8(kMalformed), std::nullopt},
        {"html_error_page", QString::fromUtf8(kHtml404), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bouquetLines(c.reply), c.lines);
    }
}

TEST(Enigma2Replies, ChannelsBecomeLinesTheChannelRuleLists)
{
    struct Case {
        const char* name;
        QString reply;
        std::optional<QString> lines;
        QStringList items; // what the channel rule lists from the lines
    };
    const Case cases[] = {
        {"ordinary_with_emphasis_characters",
         serviceList({service("1:0:19:283D:3FB:1:C00000:0:0:0:", "\u0086Das Erste\u0087 HD"),
                      service("1:0:19:2B66:3F3:1:C00000:0:0:0:", "ZDF HD")}),
         QStringLiteral("1:0:19:283D:3FB:1:C00000:0:0:0:;Das Erste HD;\n1:0:19:2B66:3F3:1:C00000:0:0:0:;ZDF HD;\n"),
         {"Das Erste HD", "ZDF HD"}},
        {"markers_plain_and_numbered",
         serviceList({service("1:64:1:0:0:0:0:0:0:0::-- News --", "News"),
                      service("1:0:19:283D:3FB:1:C00000:0:0:0:", "Das Erste HD"),
                      service("1:320:2:0:0:0:0:0:0:0::Sport", "Sport")}),
         QStringLiteral("1:64:0:0:0:0:0:0:0:0:;News\n1:0:19:283D:3FB:1:C00000:0:0:0:;Das Erste HD;\n"
                        "1:64:0:0:0:0:0:0:0:0:;Sport\n"),
         {"-- News --", "Das Erste HD", "-- Sport --"}},
        {"hidden_entry_left_out",
         serviceList({service("1:512:19:283D:3FB:1:C00000:0:0:0:", "Hidden"), service("1:0:1:1:1:1:C00000:0:0:0:", "Shown")}),
         QStringLiteral("1:0:1:1:1:1:C00000:0:0:0:;Shown;\n"), {"Shown"}},
        {"empty_bouquet", serviceList({}), QString(), {}},
        {"malformed", QString::fromUtf8(kMalformed), std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> lines = channelLines(c.reply);
        EXPECT_EQ(lines, c.lines);
        // A std::nullopt from the malformed reply is listed as an empty string, so its expected
        // items are empty just like the empty bouquet's.
        EXPECT_EQ(ServiceListItems(lines.value_or(QString()), kChannelSeparator), c.items);
    }
}

// A channel's display name maps back to the exact reference from its line, while the listed marker
// name "-- News --" gives std::nullopt.
TEST(Enigma2Replies, ChannelLineGivesBackItsReferenceAndAMarkerNone)
{
    const QString lines = *channelLines(serviceList({service("1:64:1:0:0:0:0:0:0:0::News", "News"),
                                                     service("1:0:19:283D:3FB:1:C00000:0:0:0:", "Das Erste HD")}));

    EXPECT_EQ(FindServiceReference(lines, QStringLiteral("Das Erste HD")), QStringLiteral("1:0:19:283D:3FB:1:C00000:0:0:0:"));
    EXPECT_EQ(FindServiceReference(lines, QStringLiteral("-- News --")), std::nullopt);
}

// The e2instandby text is trimmed, so "true" surrounded by line breaks and tabs reads true and
// "False" reads false; a missing element reads as not in standby, while an unclosed element gives
// std::nullopt.
TEST(Enigma2Replies, PowerStateAndSessionAreReadTrimmed)
{
    EXPECT_EQ(inStandby(xml("<e2powerstate>\n\t<e2instandby>\n\t\ttrue\n\t</e2instandby>\n</e2powerstate>")), true);
    EXPECT_EQ(inStandby(xml("<e2powerstate><e2instandby>False</e2instandby></e2powerstate>")), false);
    EXPECT_EQ(inStandby(xml("<e2powerstate></e2powerstate>")), false);
    EXPECT_EQ(inStandby(QStringLiteral("<e2powerstate><e2instandby>true</e2powerstate>")), std::nullopt);

    // The session id is the element's text; an HTML page without the element gives an empty
    // string, while an unclosed element gives std::nullopt.
    EXPECT_EQ(sessionId(xml("<e2sessionid>7c9e6679-7425</e2sessionid>")), QStringLiteral("7c9e6679-7425"));
    EXPECT_EQ(sessionId(QStringLiteral("<html><body>412</body></html>")), QString());
    EXPECT_EQ(sessionId(QStringLiteral("<e2sessionid>")), std::nullopt);
}

namespace {

// Builds an e2currentserviceinformation reply. The parameters come as pmt, video, audio, pcr, but
// the template lists e2apid, e2vpid, e2pcrpid, e2pmtpid, so the .arg call passes audio, video, pcr
// and pmt to fill %3 to %6 in that order. e2txtpid is always N/A and the event list always empty.
QString current(const char* reference, const char* name, const char* pmt, const char* video, const char* audio,
                const char* pcr)
{
    return xml("<e2currentserviceinformation>\n\t<e2service>\n")
        + QStringLiteral("\t\t<e2servicereference>%1</e2servicereference>\n\t\t<e2servicename>%2</e2servicename>\n"
                         "\t\t<e2apid>%3</e2apid>\n\t\t<e2vpid>%4</e2vpid>\n\t\t<e2pcrpid>%5</e2pcrpid>\n"
                         "\t\t<e2pmtpid>%6</e2pmtpid>\n\t\t<e2txtpid>N/A</e2txtpid>\n")
              .arg(QString::fromUtf8(reference), QString::fromUtf8(name), QString::fromUtf8(audio),
                   QString::fromUtf8(video), QString::fromUtf8(pcr), QString::fromUtf8(pmt))
        + QStringLiteral("\t</e2service>\n\t<e2eventlist></e2eventlist>\n</e2currentserviceinformation>\n");
}

// Builds an e2audiotracklist with ids counted from 0 and only the first track marked active; pid
// strings go in as given, so invalid values such as "-1" can be tried.
QString tracks(std::initializer_list<std::pair<const char*, const char*>> descriptionsAndPids)
{
    QString body = xml("<e2audiotracklist>\n");
    int id = 0;
    // The loop body is one expression statement: the comma operator appends the track first and
    // only then runs ++id, so a track's id and active flag both see the value before the
    // increment.
    for (const auto& [description, pid] : descriptionsAndPids)
        body += QStringLiteral("\t<e2audiotrack>\n\t\t<e2audiotrackdescription>%1</e2audiotrackdescription>\n"
                               "\t\t<e2audiotrackid>%2</e2audiotrackid>\n\t\t<e2audiotrackpid>%3</e2audiotrackpid>\n"
                               "\t\t<e2audiotrackactive>%4</e2audiotrackactive>\n\t</e2audiotrack>\n")
                    .arg(QString::fromUtf8(description)).arg(id).arg(QString::fromUtf8(pid))
                    .arg(id == 0 ? QStringLiteral("True") : QStringLiteral("False")), ++id;
    return body + QStringLiteral("</e2audiotracklist>\n");
}

} // namespace

// Each row goes from the two Enigma2 replies through programMapReply into the text ParseProgramMap
// reads, checking the round trip. Decimal pids come out as four lowercase hex digits: 100 is 0064,
// 5101 is 13ed, 5102 is 13ee, 5106 is 13f2. Listed tracks supply the audio pids and three-letter
// languages (German to GER, english to ENG); with none listed, the service's e2apid is used. N/A
// pids stay absent, and a pid of 9000, above the 13-bit transport stream limit of 8191, leaves the
// video pid absent.
TEST(Enigma2Replies, CurrentServiceBecomesAProgramMapWithTheSameFields)
{
    struct Case {
        const char* name;
        QString current;
        QString tracks;
        ProgramMap expected;
        QString serviceName;
    };
    const Case cases[] = {
        {"two_languages_mapped_to_the_table",
         current("1:0:19:283D:3FB:1:C00000:0:0:0:", "Das Erste HD", "100", "5101", "5102", "5101"),
         tracks({{"MPEG (German)", "5102"}, {"AC3 (english)", "5106"}}),
         {"0064", "13ed", "13ee", true, "13f2", "GER", "ENG", "13ed", {}}, "Das Erste HD"},
        {"one_track", current("1:0:1:6DCA:44D:1:C00000:0:0:0:", "Alpenblick HD", "100", "255", "256", "255"),
         tracks({{"MPEG (Deutsch)", "256"}}), {"0064", "00ff", "0100", false, {}, {}, {}, "00ff", {}}, "Alpenblick HD"},
        {"no_tracks_listed_uses_the_service_audio",
         current("1:0:1:6DCA:44D:1:C00000:0:0:0:", "A", "100", "255", "256", "255"), tracks({}),
         {"0064", "00ff", "0100", false, {}, {}, {}, "00ff", {}}, "A"},
        {"radio_without_video", current("1:0:2:1:1:1:C00000:0:0:0:", "Radio", "32", "N/A", "33", "33"),
         tracks({{"MPEG (German)", "33"}}), {"0020", {}, "0021", false, {}, {}, {}, "0021", {}}, "Radio"},
        {"standby_pids_not_available", current("1:0:1:6DCA:44D:1:C00000:0:0:0:", "Alpenblick HD", "N/A", "N/A", "N/A", "N/A"),
         tracks({}), {}, "Alpenblick HD"},
        {"nothing_plays", current("", "", "N/A", "N/A", "N/A", "N/A"), tracks({}), {}, ""},
        {"name_escaped_twice", current("1:0:1:1:1:1:C00000:0:0:0:", "Tom &amp;amp; Jerry &amp;quot;TV&amp;quot;", "100", "255", "256", "255"),
         tracks({}), {"0064", "00ff", "0100", false, {}, {}, {}, "00ff", {}}, "Tom & Jerry \"TV\""},
        {"pid_out_of_range_is_absent", current("1:0:1:1:1:1:C00000:0:0:0:", "X", "100", "9000", "256", "255"),
         tracks({{"MPEG (Polish)", "-1"}, {"MPEG (Polish)", "257"}}), {"0064", {}, "0101", false, {}, {}, {}, "00ff", {}}, "X"},
    };
    // In pid_out_of_range_is_absent the track with pid -1 is skipped, so the track with 257
    // becomes the first audio, 0101, instead of the service's 256, and with one usable track
    // HasSecondAudio stays false.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<CurrentService> service = currentService(c.current);
        const std::optional<QList<AudioTrack>> audio = audioTracks(c.tracks);
        // ASSERT_TRUE returns from the whole test, so an unreadable reply in one row also skips
        // every row after it.
        ASSERT_TRUE(service && audio);
        EXPECT_EQ(service->name, c.serviceName);
        // Only the eight fields below are compared; the ninth initializer of each expected row is
        // not checked.
        const ProgramMap map = ParseProgramMap(programMapReply(*service, *audio));
        EXPECT_EQ(map.PmtPid, c.expected.PmtPid);
        EXPECT_EQ(map.VideoPid, c.expected.VideoPid);
        EXPECT_EQ(map.AudioPid1, c.expected.AudioPid1);
        EXPECT_EQ(map.HasSecondAudio, c.expected.HasSecondAudio);
        EXPECT_EQ(map.AudioPid2, c.expected.AudioPid2);
        EXPECT_EQ(map.AudioLanguage1, c.expected.AudioLanguage1);
        EXPECT_EQ(map.AudioLanguage2, c.expected.AudioLanguage2);
        EXPECT_EQ(map.PcrPid, c.expected.PcrPid);
    }
}

// Two listed tracks give a map with two languages, and ChooseAudioChannel returns the index of the
// track the preference list picks; swapping its first two entries moves the choice from index 1,
// the German track with pid 257, to index 0, the English one.
TEST(Enigma2Replies, TrackLanguagesFollowTheLanguagePreference)
{
    const ProgramMap map = ParseProgramMap(programMapReply(
        *currentService(current("1:0:1:1:1:1:C00000:0:0:0:", "X", "100", "255", "256", "255")),
        *audioTracks(tracks({{"MPEG (English)", "256"}, {"MPEG (German)", "257"}}))));

    EXPECT_EQ(ChooseAudioChannel(map, {8, 0, -1, -1}), 1); // German first
    EXPECT_EQ(ChooseAudioChannel(map, {0, 8, -1, -1}), 0);
}

TEST(Enigma2Replies, MalformedCurrentServiceOrTracksGiveNothing)
{
    // An unclosed e2service or e2audiotrack element makes the whole reply unreadable, giving
    // std::nullopt rather than a partial service or track list.
    EXPECT_EQ(currentService(QStringLiteral("<e2currentserviceinformation><e2service>")), std::nullopt);
    EXPECT_EQ(audioTracks(QStringLiteral("<e2audiotracklist><e2audiotrack></e2audiotracklist>")), std::nullopt);
    // An empty answer (no service element at all) is nothing playing, not a malformed reply.
    const std::optional<CurrentService> none = currentService(xml("<e2currentserviceinformation></e2currentserviceinformation>"));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->reference.isEmpty());
}

TEST(Enigma2Replies, NowEventBecomesTheGuideText)
{
    // Passing UTC keeps the rendered clock times independent of the machine's own time zone.
    const QTimeZone utc = QTimeZone::utc();
    const auto event = [](const char* id, const char* start, const char* duration, const char* title, const char* description,
                          const char* extended) -> QString {
        return xml("<e2eventlist>\n\t<e2event>\n")
            + QStringLiteral("\t\t<e2eventid>%1</e2eventid>\n\t\t<e2eventstart>%2</e2eventstart>\n"
                             "\t\t<e2eventduration>%3</e2eventduration>\n\t\t<e2eventtitle>%4</e2eventtitle>\n"
                             "\t\t<e2eventdescription>%5</e2eventdescription>\n"
                             "\t\t<e2eventdescriptionextended>%6</e2eventdescriptionextended>\n")
                  .arg(QString::fromUtf8(id), QString::fromUtf8(start), QString::fromUtf8(duration), QString::fromUtf8(title),
                       QString::fromUtf8(description), QString::fromUtf8(extended))
            + QStringLiteral("\t</e2event>\n</e2eventlist>\n");
    };
    struct Case {
        const char* name;
        QString reply;
        std::optional<QString> text;
    };
    // With "None" as start and duration only the title follows the name; an N/A title or an empty
    // event list gives an empty string, distinct from the std::nullopt of an unclosed reply.
    const Case cases[] = {
        {"ordinary_with_line_breaks",
         event("123", "1797106500", "900", "Tagesschau", "Nachrichten", "Themen:\u008aWetter\u008aSport"),
         QStringLiteral("Das Erste HD\n20:15 - 20:30 Tagesschau\nNachrichten\nThemen:\nWetter\nSport")},
        {"same_short_and_long_description", event("1", "1797106500", "3600", "Film", "Ein Film", "Ein Film"),
         QStringLiteral("Das Erste HD\n20:15 - 21:15 Film\nEin Film")},
        {"no_times", event("1", "None", "None", "Film", "", ""), QStringLiteral("Das Erste HD\nFilm")},
        {"no_epg", event("None", "None", "None", "N/A", "N/A", "N/A"), QString()},
        {"empty_list", xml("<e2eventlist>\n</e2eventlist>\n"), QString()},
        {"malformed", QStringLiteral("<e2eventlist><e2event><e2eventtitle>X</e2event>"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nowEventText(QStringLiteral("Das Erste HD"), c.reply, utc), c.text);
    }
}
