// SPDX-License-Identifier: GPL-2.0-or-later
// The Enigma2 reader: each /web/ reply in the shapes the four kinds of box send, read into the
// model; hostile shapes refused or cut, never a crash.

#include "platform/Failure.h"
#include "platform/ListLimit.h"
#include "receiver/Enigma2Reader.h"
#include "receiver/Epg.h"
#include "receiver/LanguageCodes.h"
#include "tests/support/QtPrinters.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace brisklet;
using namespace brisklet::enigma2;

namespace {

// The source text passed to each reader; no expected result here depends on it.
const QString kWhat = QStringLiteral("http://H:80/web/x");

// Builds one indented service entry. The reference and name go in as raw bytes, so the caller
// writes any escaping into them.
QByteArray service(const QByteArray& reference, const QByteArray& name)
{
    return "\t<e2service>\n\t\t<e2servicereference>" + reference + "</e2servicereference>\n\t\t<e2servicename>" + name
        + "</e2servicename>\n\t</e2service>\n";
}

// Wraps the entries in an XML declaration and the list element, keeping their order.
QByteArray serviceList(std::initializer_list<QByteArray> services)
{
    QByteArray body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<e2servicelist>\n";
    for (const QByteArray& entry : services)
        body += entry;
    return body + "</e2servicelist>\n";
}

// Builds a reply with one event. extended defaults to empty, and its element is still written.
QByteArray event(const QByteArray& id, const QByteArray& start, const QByteArray& duration, const QByteArray& title,
                 const QByteArray& description, const QByteArray& extended = {})
{
    return "<e2eventlist><e2event><e2eventid>" + id + "</e2eventid><e2eventstart>" + start + "</e2eventstart><e2eventduration>"
        + duration + "</e2eventduration><e2eventtitle>" + title + "</e2eventtitle><e2eventdescription>" + description
        + "</e2eventdescription><e2eventdescriptionextended>" + extended
        + "</e2eventdescriptionextended></e2event></e2eventlist>";
}

// Renders each service as kind, name and reference so that a whole list compares as strings. The
// kinds table must follow the order of the enum that the cast indexes.
QStringList shown(const ItemList<Service>& list)
{
    QStringList lines;
    for (const Service& s : list.items) {
        static const char* const kinds[] = {"tv", "radio", "marker", "iptv", "alternatives"};
        lines.append(QString::fromLatin1(kinds[static_cast<int>(s.kind)]) + u' ' + s.name + u" = " + s.reference);
    }
    return lines;
}

} // namespace

TEST(Enigma2Reader, EveryKindOfEntryKeepsItsReferenceAndHiddenOnesAreLeftOut)
{
    // The reply mixes markers, a blank-named entry, an entry named Hidden, TV and radio services,
    // a stream entry and an alternatives group.
    const QByteArray reply = serviceList({
        service("1:64:1:0:0:0:0:0:0:0::-- News --", "-- News --"),
        service("1:832:D:0:0:0:0:0:0:0:", " "),
        service("1:512:1:2:3:4:C00000:0:0:0:", "Hidden"),
        service("1:320:0:0:0:0:0:0:0:0::Nummer", "Nummer"),
        service("1:0:19:283D:3FB:1:C00000:0:0:0:", "\xc2\x86" "Sat Plus\xc2\x87 Gold &amp; M\xc3\xbcnchen"),
        service("1:0:19:283E:3FB:1:C00000:0:0:0:", "Sat Plus"),
        service("1:0:19:283F:3FB:1:C00000:0:0:0:", "Sat Plus"),
        service("1:0:2:6F:3:1:C00000:0:0:0:", "Radio Eins"),
        service("4097:0:1:0:0:0:0:0:0:0:http%3a//10.0.0.9%3a8080/live.ts:Web TV", "Web TV"),
        service("1:134:1:0:0:0:0:0:0:0:FROM BOUQUET \"alternatives.sport.tv\" ORDER BY bouquet", "Sport"),
    });
    // The blank-named entry and the Hidden one are absent. Entries that share a name stay
    // separate. In the first name, the extra characters are removed and the escaped ampersand is
    // decoded.
    EXPECT_EQ(shown(readServices(reply, kWhat)),
              (QStringList{
                  "marker -- News -- = 1:64:1:0:0:0:0:0:0:0::-- News --",
                  "marker Nummer = 1:320:0:0:0:0:0:0:0:0::Nummer",
                  QString::fromUtf8("tv Sat Plus Gold & M\u00fcnchen = 1:0:19:283D:3FB:1:C00000:0:0:0:"),
                  "tv Sat Plus = 1:0:19:283E:3FB:1:C00000:0:0:0:",
                  "tv Sat Plus = 1:0:19:283F:3FB:1:C00000:0:0:0:",
                  "radio Radio Eins = 1:0:2:6F:3:1:C00000:0:0:0:",
                  "iptv Web TV = 4097:0:1:0:0:0:0:0:0:0:http%3a//10.0.0.9%3a8080/live.ts:Web TV",
                  "alternatives Sport = 1:134:1:0:0:0:0:0:0:0:FROM BOUQUET \"alternatives.sport.tv\" ORDER BY bouquet",
              }));
    // The percent-escaped URL inside the reference is unquoted into a plain http URL.
    EXPECT_EQ(iptvUrlOf(QStringLiteral("4097:0:1:0:0:0:0:0:0:0:http%3a//10.0.0.9%3a8080/live.ts:Web TV")),
              QStringLiteral("http://10.0.0.9:8080/live.ts"));
    // A file URL yields an empty string.
    EXPECT_EQ(iptvUrlOf(QStringLiteral("4097:0:1:0:0:0:0:0:0:0:file%3a///etc/passwd:X")), QString());
}

TEST(Enigma2Reader, BouquetsPowerSessionAndDeviceInfo)
{
    // The character reference for a line break in the name comes back as a space.
    const ItemList<Bouquet> bouquets =
        readBouquets(serviceList({service("1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"a.tv\" ORDER BY bouquet", "Two&#10;Lines")}), kWhat);
    ASSERT_EQ(bouquets.items.size(), 1);
    EXPECT_EQ(bouquets.items[0].name, QStringLiteral("Two Lines"));
    EXPECT_EQ(bouquets.items[0].reference, QStringLiteral("1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"a.tv\" ORDER BY bouquet"));

    // Whitespace and line breaks around true are ignored.
    EXPECT_EQ(readPowerState("<e2powerstate>\n<e2instandby>\ntrue\t</e2instandby>\n</e2powerstate>", kWhat), PowerState::Standby);
    EXPECT_EQ(readPowerState("<e2powerstate><e2instandby>false</e2instandby></e2powerstate>", kWhat), PowerState::Running);
    // A reply without the standby element is an error, not a default state.
    EXPECT_THROW(readPowerState("<e2powerstate></e2powerstate>", kWhat), Failure);
    // Spaces around the session id are trimmed.
    EXPECT_EQ(readSessionId("<?xml version=\"1.0\"?>\n<e2sessionid> abc-1 </e2sessionid>", kWhat), QStringLiteral("abc-1"));

    // A reply whose root is the device-info element counts. An HTML error page, a reply that
    // declares an entity, and an empty reply do not.
    EXPECT_TRUE(isDeviceInfo("<?xml version=\"1.0\"?>\n<e2deviceinfo><e2webifversion>OWIF</e2webifversion></e2deviceinfo>"));
    EXPECT_FALSE(isDeviceInfo("<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n<html><title>401</title></html>"));
    EXPECT_FALSE(isDeviceInfo("<!DOCTYPE x [<!ENTITY a \"b\">]><e2deviceinfo>&a;</e2deviceinfo>"));
    EXPECT_FALSE(isDeviceInfo(""));
}

TEST(Enigma2Reader, CurrentServiceOfEachKindOfBox)
{
    struct Case {
        const char* name;
        QByteArray reply;
        QString reference;
        QString serviceName;
        QString pmt;
    };
    // Builds a current-service reply. Its event list carries a different service reference, which
    // must not be taken for the current service.
    const auto current = [](const QByteArray& reference, const QByteArray& name, const QByteArray& pmt) -> QByteArray {
        return "<e2currentserviceinformation><e2service><e2servicereference>" + reference + "</e2servicereference><e2servicename>"
            + name + "</e2servicename><e2pmtpid>" + pmt + "</e2pmtpid><e2vpid>N/A</e2vpid></e2service><e2eventlist><e2event>"
            + "<e2eventservicereference>other</e2eventservicereference></e2event></e2eventlist></e2currentserviceinformation>";
    };
    // A name escaped twice and a name escaped once both show a single ampersand. A reference
    // quoted twice (%253a) loses one level (%3a). N/A as a reference becomes empty, while the name
    // and PMT keep N/A. Standby replies give empty fields, or 0 as the PMT.
    const Case cases[] = {
        {"openwebif_name_escaped_twice", current("1:0:1:1:1:1:C00000:0:0:0:", "Tom &amp;amp; Jerry", "100"),
         "1:0:1:1:1:1:C00000:0:0:0:", "Tom & Jerry", "100"},
        {"dreamos_name_escaped_once", current("1:0:1:1:1:1:C00000:0:0:0:", "Tom &amp; Jerry", "100"),
         "1:0:1:1:1:1:C00000:0:0:0:", "Tom & Jerry", "100"},
        {"openwebif_reference_quoted",
         current("4097:0:1:0:0:0:0:0:0:0:http%253a//h/x.ts:Web", "Web", "N/A"),
         "4097:0:1:0:0:0:0:0:0:0:http%3a//h/x.ts:Web", "Web", "N/A"},
        {"openwebif_standby", current("", "", "0"), "", "", "0"},
        {"dreamos_standby", current("", "", ""), "", "", ""},
        {"not_available", current("N/A", "N/A", "N/A"), "", "N/A", "N/A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CurrentService read = readCurrentService(c.reply, kWhat);
        EXPECT_EQ(read.service.reference, c.reference);
        EXPECT_EQ(read.service.name, c.serviceName);
        EXPECT_EQ(read.pmtPid, c.pmt);
    }
}

TEST(Enigma2Reader, TrackLanguagesFromTheBoxsDescriptions)
{
    struct Case {
        const char* description;
        const char* code;
    };
    // The language appears alone or in brackets after the codec, as an English name, a native name
    // or a three-letter code. Empty brackets, Stereo and channel details give no code.
    const Case cases[] = {
        {"MPEG (German)", "GER"}, {"Deutsch", "GER"},        {"deu", "GER"},          {"ger", "GER"},
        {"AC3 (English)", "ENG"}, {"MPEG (fran\xc3\xa7" "ais)", "FRA"}, {"AC3 ()", ""}, {"MPEG (Stereo)", ""},
        {"AC3 (Dolby Digital 2.0)", ""}, {"", ""},           {"MPEG (Polski)", "POL"}, {"Dansk", "DAN"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(languageCodeOf(QString::fromUtf8(c.description)), QLatin1String(c.code)) << c.description;

    // Each track splits into its pid, the codec word before the brackets, and the language code,
    // which is empty when none is found.
    const QList<AudioStream> tracks = readAudioTracks(
        "<e2audiotracklist><e2audiotrack><e2audiotrackdescription>MPEG (German)</e2audiotrackdescription>"
        "<e2audiotrackpid>5102</e2audiotrackpid></e2audiotrack><e2audiotrack><e2audiotrackdescription>AC3 ()"
        "</e2audiotrackdescription><e2audiotrackpid>5106</e2audiotrackpid></e2audiotrack></e2audiotracklist>",
        kWhat);
    EXPECT_EQ(tracks, (QList<AudioStream>{{"5102", "MPEG", "GER"}, {"5106", "AC3", ""}}));
}

// A genuine "&" of a box that escapes once stays; a box that escapes twice is read once more.
TEST(Enigma2Reader, TextsEscapedTwiceAreDecodedOnceMore)
{
    struct Case {
        const char* afterXml; // the text as the XML reading gives it
        const char* shown;
    };
    // A lone ampersand, or one that starts no known entity, stays as written, and so do zero,
    // surrogate and out-of-range numeric references. Decoding goes one level only, so &amp;lt;
    // ends as &lt;.
    const Case cases[] = {
        {"Regie: Anna & Ben", "Regie: Anna & Ben"},
        {"Regie: Anna &amp; Ben", "Regie: Anna & Ben"},
        {"Mit &lt;G\xc3\xa4sten&gt;.", "Mit <G\xc3\xa4sten>."},
        {"&quot;Tatort&quot; &#228;&#x00FC;", "\"Tatort\" \xc3\xa4\xc3\xbc"},
        {"AT&T & R&B", "AT&T & R&B"},
        {"Fish &chips; &amp", "Fish &chips; &amp"},
        {"&#0; &#xD800; &#99999999;", "&#0; &#xD800; &#99999999;"},
        {"&amp;lt;", "&lt;"}, // decoded once more, never until nothing is left
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeEscapedAgain(QString::fromUtf8(c.afterXml)), QString::fromUtf8(c.shown)) << c.afterXml;
}

TEST(Enigma2Reader, EventsBecomeTheGuideTextWithTimesCheckedFirst)
{
    struct Case {
        const char* name;
        QByteArray reply;
        QString text;
    };
    // Start 1797106500 is 20:15 UTC, and 3600 s later is 21:15. A time that is missing, too large
    // or has a negative duration drops the time line. A reply with no programme gives an empty
    // text.
    const Case cases[] = {
        {"openwebif_current", event("1", "1797106500", "3600", "Film &amp; Mehr", "Mit \xc2\x8aG\xc3\xa4sten", "Lang"),
         QString::fromUtf8("Das Erste\n20:15 - 21:15 Film & Mehr\nMit \nG\u00e4sten\nLang")},
        {"openwebif_1_2_escaped_twice", event("1", "1797106500", "3600", "Film", "Mit &amp;lt;G\xc3\xa4sten&amp;gt;.",
                                              "Regie: Anna &amp;amp; Ben"),
         QString::fromUtf8("Das Erste\n20:15 - 21:15 Film\nMit <G\u00e4sten>.\nRegie: Anna & Ben")},
        {"emphasis_dropped", event("1", "None", "None", "\xc2\x86" "Film\xc2\x87", "", ""), QStringLiteral("Das Erste\nFilm")},
        {"huge_start_and_duration", event("1", "9223372036854775807", "3600", "Film", ""), QStringLiteral("Das Erste\nFilm")},
        {"negative_duration", event("1", "1797106500", "-5", "Film", ""), QStringLiteral("Das Erste\nFilm")},
        {"openwebif_no_epg", event("None", "0", "0", "N/A", ""), QString()},
        {"dreamos_no_epg", event("None", "None", "None", "None", ""), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each reply reads as exactly one event, even when it carries no programme.
        const ItemList<Event> events = readEvents(c.reply, kWhat);
        ASSERT_EQ(events.items.size(), 1);
        // UTC makes the shown times independent of the machine's zone.
        EXPECT_EQ(eventGuideText(QStringLiteral("Das Erste"), events.items[0], QTimeZone::utc()), c.text);
    }
}

TEST(Enigma2Reader, HostileRepliesAreRefusedOrCutNeverACrash)
{
    // Replacing each run of three x's gives 80 000 nested elements inside one name.
    const QByteArray deep = "<e2servicelist><e2service><e2servicename>" + QByteArray(80000 * 3, 'x').replace("xxx", "<a>")
        + "</e2servicename></e2service></e2servicelist>";
    // One 4000-character entity used 3000 times would expand to 12 000 000 characters.
    const QByteArray entities = "<!DOCTYPE x [<!ENTITY a \"" + QByteArray(4000, 'y') + "\">]><e2servicelist><e2service>"
        + "<e2servicename>" + QByteArray("&a;").repeated(3000) + "</e2servicename></e2service></e2servicelist>";
    // One element carrying 40 000 attributes.
    QByteArray wide = "<e2powerstate><e2instandby";
    for (int i = 0; i < 40000; ++i)
        wide += " a" + QByteArray::number(i) + "=\"1\"";
    wide += ">true</e2instandby></e2powerstate>";
    // Only 65 levels deep, far smaller than the shapes above, and still refused.
    const QByteArray sixtyFiveDeep = QByteArray("<a>").repeated(65) + QByteArray("</a>").repeated(65);

    // Every reader must throw Failure on each shape, and the device-info check must say no.
    for (const QByteArray* refused : std::initializer_list<const QByteArray*>{&deep, &entities, &wide, &sixtyFiveDeep}) {
        QElapsedTimer timer;
        timer.start();
        EXPECT_THROW(readServices(*refused, kWhat), Failure);
        EXPECT_THROW(readPowerState(*refused, kWhat), Failure);
        EXPECT_THROW(readCurrentService(*refused, kWhat), Failure);
        EXPECT_THROW(readEvents(*refused, kWhat), Failure);
        EXPECT_THROW(readSessionId(*refused, kWhat), Failure);
        EXPECT_FALSE(isDeviceInfo(*refused));
    }

    // A name or text longer than any box sends is cut, and the cut is counted.
    const QByteArray longName = serviceList({service("1:0:1:1:1:1:C00000:0:0:0:", QByteArray(2'000'000, 'n'))});
    const ItemList<Service> services = readServices(longName, kWhat);
    ASSERT_EQ(services.items.size(), 1);
    EXPECT_EQ(services.items[0].name.size(), kMaxNameChars);
    EXPECT_EQ(services.namesCut, 1);
    // The description of 200 000 escaped ampersands is cut to kMaxTextChars, and textCut is set.
    const ItemList<Event> events = readEvents(event("1", "0", "0", "T", QByteArray("&amp;").repeated(200'000)), kWhat);
    ASSERT_EQ(events.items.size(), 1);
    EXPECT_EQ(events.items[0].shortDescription.size(), kMaxTextChars);
    EXPECT_TRUE(events.items[0].textCut);
}

TEST(Enigma2Reader, TheListLimitAppliesWhileReading)
{
    QByteArray reply = "<e2servicelist>";
    const QByteArray one = "<e2service><e2servicereference>1:0:1:1:1:1:C00000:0:0:0:</e2servicereference></e2service>";
    // Reserving once avoids repeated growth while kMaxListItems + 5 entries are appended.
    reply.reserve(one.size() * (kMaxListItems + 5) + 32);
    for (qsizetype i = 0; i < kMaxListItems + 5; ++i)
        reply += one;
    reply += "</e2servicelist>";
    // Entries beyond kMaxListItems are dropped while reading and counted, so five too many gives
    // leftOut 5.
    const ItemList<Service> list = readServices(reply, kWhat);
    EXPECT_EQ(list.items.size(), kMaxListItems);
    EXPECT_EQ(list.leftOut, 5);
}
