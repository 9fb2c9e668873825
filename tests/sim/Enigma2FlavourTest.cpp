// SPDX-License-Identifier: GPL-2.0-or-later
// The simulator as each kind of Enigma2 web interface, asked over HTTP on loopback: a table over
// the four flavours of what sets their replies apart, the DreamOS session and POST rules, and the
// bouquet that holds what real boxes list (hidden entries, spacer, markers, a name that starts
// the one before it, an alternatives group, a radio channel, an IPTV service, three audio tracks).

#include "receiver/XmlGuard.h"
#include "sim/Simulator.h"
#include "tests/sim/StreamAnswer.h"

#include <httplib.h>

#include <QProcess>
#include <gtest/gtest.h>

using namespace brisklet::sim;

namespace {

// The session id the DreamOS flavour hands out at /web/session and requires on its requests.
const std::string kSession = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
// The bouquet that holds the test channels. Passed as sRef to getservices to list them.
const std::string kBouquet = "1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.33fc8.tv\" ORDER BY bouquet";
const std::string kSatPlusGold = "1:0:1:5F10:3FB:1:C00000:0:0:0:";
// The three TV references differ only in the fourth field. kRadio has 2 in the third field where
// they have 1.
const std::string kSatPlus = "1:0:1:5F11:3FB:1:C00000:0:0:0:";
const std::string kFilmpalast = "1:0:1:5F12:3FB:1:C00000:0:0:0:";
const std::string kRadio = "1:0:2:5F13:3FB:1:C00000:0:0:0:";
// A 1:134 reference to an alternatives bouquet. Listing it gives its members, and zapping it plays
// the first.
const std::string kAlternatives = "1:134:1:0:0:0:0:0:0:0:FROM BOUQUET \"alternatives.sat_plus.tv\" ORDER BY bouquet";

// A simulated box with credentials, asked the way it wants to be asked: DreamOS with the session
// id, and its commands as POST with the parameters in a form-encoded body.
class Box {
public:
    // Credentials default to root/pw. Passing std::nullopt builds a box that asks for none.
    explicit Box(Enigma2Flavour flavour, std::optional<BasicAuth> auth = BasicAuth{"root", "pw"})
        : simulator(SimulatorOptions{.streamPort = 0, .auth = auth, .dialect = Dialect::Enigma2, .flavour = flavour}),
          client("127.0.0.1", simulator.httpPort()),
          dream_(flavour == Enigma2Flavour::DreamOs)
    {
        if (auth)
            client.set_basic_auth(auth->user.c_str(), auth->password.c_str());
    }

    // For DreamOS, the session id is added to every request. zap, powerstate and getaudiotracks
    // are then sent as POST with the parameters as a form body. Everything else is a GET with the
    // parameters in the query.
    httplib::Result ask(const std::string& path, httplib::Params params = {})
    {
        if (dream_)
            params.emplace("sessionid", kSession);
        if (dream_ && (path == "/web/zap" || path == "/web/powerstate" || path == "/web/getaudiotracks"))
            return client.Post(path.c_str(), params);
        return client.Get(path.c_str(), params, httplib::Headers{});
    }

    std::string body(const std::string& path, httplib::Params params = {})
    {
        const httplib::Result reply = ask(path, std::move(params));
        // A failed or non-200 reply becomes "(status N)", with 0 when there was no reply. A
        // contains() check against it then fails showing the status.
        if (!reply || reply->status != 200)
            return "(status " + std::to_string(reply ? reply->status : 0) + ")";
        // Whatever a real box sends passes the guard that runs before the program's XML reading.
        EXPECT_EQ(brisklet::xmlReplyFault(reply->body), std::nullopt) << path;
        return reply->body;
    }

    // The IPTV service's reference as the bouquet lists it.
    std::string iptvReference()
    {
        const std::string list = body("/web/getservices", {{"sRef", kBouquet}});
        const std::size_t start = list.find("<e2servicereference>4097:");
        if (start == std::string::npos)
            return {};
        const std::size_t from = start + std::string("<e2servicereference>").size();
        // The reference runs up to the next '<', which is its closing tag.
        return list.substr(from, list.find('<', from) - from);
    }

    Simulator simulator;
    httplib::Client client;

private:
    bool dream_;
};

// Every element text of this tag, in order.
std::vector<std::string> texts(const std::string& xml, const std::string& tag)
{
    std::vector<std::string> found;
    const std::string open = "<" + tag + ">";
    for (std::size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        const std::size_t from = at + open.size();
        found.push_back(xml.substr(from, xml.find("</" + tag + ">", from) - from));
    }
    return found;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(Enigma2Flavour, EachFlavourAnswersInItsOwnShapes)
{
    // One row per flavour of what its replies must contain. Each field is looked for as a
    // substring, so whitespace and escaping in these literals matter byte for byte.
    struct Case {
        Enigma2Flavour flavour;
        const char* name;
        const char* contentType;
        const char* realm;
        const char* version;
        const char* entry;        // how Sat Plus Gold's entry is laid out
        bool listsHidden;         // 1:512: and 1:832: entries
        bool emphasis;            // U+0086/U+0087 in getservices names
        const char* currentName;  // of "Fröhlich & Frei Radio" in getcurrent
        const char* iptvCurrent;  // the start of the IPTV reference's address in getcurrent
        const char* noEpg;        // epgservicenow of a service without EPG
        const char* description;  // Sat Plus Gold's short description, "Mit <Gästen>."
        const char* lineBreak;    // in its long description, "Regie: Anna & Ben" / "Kamera: …"
        const char* powerState;   // in standby
        const char* standbyPids;  // getcurrent in standby
        const char* zapInStandby; // the reply's state and text
        int session;              // status of /web/session
    };
    const Case cases[] = {
        {Enigma2Flavour::OpenWebif, "openwebif", "text/xml", "Basic realm=\"OpenWebif\"", "OWIF 1.5.2",
         "\t<e2service>\n\t\t<e2servicereference>1:0:1:5F10:3FB:1:C00000:0:0:0:</e2servicereference>\n", false, true,
         "Fröhlich &amp;amp; Frei Radio", "http%253a//127.0.0.1%253a",
         "<e2eventid>None</e2eventid>\n\t\t<e2eventstart>0</e2eventstart>\n\t\t<e2eventduration>0</e2eventduration>\n"
         "\t\t<e2eventtitle>N/A</e2eventtitle>",
         "Mit &lt;Gästen&gt;.", "Anna &amp; Ben\nKamera", "<e2instandby>\ntrue\t</e2instandby>",
         "<e2vpid>0</e2vpid>\n\t\t<e2pcrpid>0</e2pcrpid>\n\t\t<e2pmtpid>0</e2pmtpid>\n\t\t<e2txtpid>N/A</e2txtpid>",
         "<e2state>True</e2state>\n\t<e2statetext>Active service is now &apos;1:0:1:5F10:3FB:1:C00000:0:0:0:&apos;</e2statetext>\n",
         404},
        {Enigma2Flavour::OpenWebif12, "openwebif-1.2", "text/xml", "Basic realm=\"OpenWebif\"", "OWIF 1.2.5",
         "\t<e2service>\n\t\t<e2servicereference>1:0:1:5F10:3FB:1:C00000:0:0:0:</e2servicereference>\n", false, true,
         "Fröhlich &amp;amp; Frei Radio", "http%253a//127.0.0.1%253a",
         "<e2eventid>None</e2eventid>\n\t\t<e2eventstart>0</e2eventstart>\n\t\t<e2eventduration>0</e2eventduration>\n"
         "\t\t<e2eventtitle>N/A</e2eventtitle>",
         "Mit &amp;lt;Gästen&amp;gt;.", "Anna &amp;amp; Ben\xc2\x8aKamera", "<e2instandby>\ntrue\t</e2instandby>",
         "<e2vpid>0</e2vpid>\n\t\t<e2pcrpid>0</e2pcrpid>\n\t\t<e2pmtpid>0</e2pmtpid>\n\t\t<e2txtpid>N/A</e2txtpid>",
         "<e2state>True</e2state>\n\t<e2statetext>Active service is now &apos;1:0:1:5F10:3FB:1:C00000:0:0:0:&apos;</e2statetext>\t\n",
         404},
        {Enigma2Flavour::DreamOs, "dreamos", "application/xhtml+xml; charset=UTF-8", "Basic realm=\"Enigma2 WebInterface\"",
         "1.9.1", "\n\t<e2service><e2servicereference>1:0:1:5F10:3FB:1:C00000:0:0:0:</e2servicereference><e2servicename>",
         true, false, "Fröhlich &amp; Frei Radio", "http%3a//127.0.0.1%3a",
         "<e2eventid>None</e2eventid><e2eventstart>None</e2eventstart><e2eventduration>None</e2eventduration>"
         "<e2eventtitle>None</e2eventtitle>",
         "Mit &lt;Gästen&gt;.", "Anna &amp; Ben\xc2\x8aKamera", "<e2instandby>true</e2instandby>",
         "<e2vpid></e2vpid><e2pcrpid></e2pcrpid><e2pmtpid></e2pmtpid><e2txtpid></e2txtpid>",
         "<e2state>False</e2state>\n\t<e2statetext>Cannot zap while device is in Standby</e2statetext>\n", 200},
        {Enigma2Flavour::WebIf2011, "webif-2011", "application/xhtml+xml; charset=UTF-8",
         "Basic realm=\"Enigma2 WebInterface\"", "1.6.8",
         "\t<e2service>\n\t\t<e2servicereference>1:0:1:5F10:3FB:1:C00000:0:0:0:</e2servicereference>\t\n", true, false,
         "Fröhlich &amp; Frei Radio", "http%3a//127.0.0.1%3a",
         "<e2eventid>None</e2eventid>\t\n\t\t<e2eventstart>None</e2eventstart>\t\n\t\t<e2eventduration>None</e2eventduration>"
         "\t\n\t\t<e2eventtitle>None</e2eventtitle>",
         "Mit &lt;Gästen&gt;.", "Anna &amp; Ben\xc2\x8aKamera", "<e2instandby>true\n\t</e2instandby>",
         "<e2vpid></e2vpid>\t\n\t\t<e2pcrpid></e2pcrpid>\t\n\t\t<e2pmtpid></e2pmtpid>\t\n\t\t<e2txtpid></e2txtpid>",
         "<e2state>False</e2state>\n\t<e2statetext>Cannot zap while device is in Standby</e2statetext>\n", 404},
    };
    // Each flavour gets a new Box and simulator, so the zaps and standby of one row do not carry
    // into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shapeOf(c.flavour).name, std::string(c.name));
        Box box(c.flavour);

        const httplib::Result device = box.ask("/web/deviceinfo");
        ASSERT_TRUE(device);
        EXPECT_EQ(device->get_header_value("Content-Type"), c.contentType);
        EXPECT_TRUE(contains(device->body, std::string("<e2webifversion>") + c.version + "</e2webifversion>"));

        const std::string list = box.body("/web/getservices", {{"sRef", kBouquet}});
        EXPECT_TRUE(contains(list, c.entry)) << list;
        // Only the DreamOS and 2011 web interfaces list the 1:512: hidden entry and the 1:832:
        // spacer.
        EXPECT_EQ(contains(list, "<e2servicereference>1:512:1:5F14:3FB:1:C00000:0:0:0:</e2servicereference>"), c.listsHidden);
        EXPECT_EQ(contains(list, "<e2servicereference>1:832:D:0:0:0:0:0:0:0:</e2servicereference>"), c.listsHidden);
        // U+0086 and U+0087 appear as their two-byte UTF-8 forms C2 86 and C2 87 around "Sat". The
        // OpenWebif flavours include them, and the other two give the bare name.
        EXPECT_EQ(contains(list, "<e2servicename>\xc2\x86Sat\xc2\x87 Plus Gold</e2servicename>"), c.emphasis);
        EXPECT_EQ(contains(list, "<e2servicename>Sat Plus Gold</e2servicename>"), !c.emphasis);

        const std::string guide = box.body("/web/epgservicenow", {{"sRef", kSatPlusGold}});
        EXPECT_TRUE(contains(guide, std::string("<e2eventdescription>") + c.description + "</e2eventdescription>")) << guide;
        // The line break between "Ben" and "Kamera" is a newline in OpenWebif and U+008A (C2 8A)
        // elsewhere. OpenWebif 1.2 also escapes the '&' twice.
        EXPECT_TRUE(contains(guide, c.lineBreak)) << guide;

        box.body("/web/zap", {{"sRef", kRadio}});
        const std::string radio = box.body("/web/getcurrent");
        EXPECT_TRUE(contains(radio, std::string("<e2servicename>") + c.currentName + "</e2servicename>")) << radio;
        EXPECT_TRUE(contains(radio, "<e2vpid>N/A</e2vpid>"));

        const std::string iptv = box.iptvReference();
        ASSERT_FALSE(iptv.empty());
        // The IPTV reference must zap in every flavour. getcurrent then shows its address with ':'
        // encoded once as %3a, or twice as %253a in the OpenWebif flavours.
        EXPECT_TRUE(contains(box.body("/web/zap", {{"sRef", iptv}}), "<e2state>True</e2state>"));
        const std::string playing = box.body("/web/getcurrent");
        EXPECT_TRUE(contains(playing, std::string("<e2servicereference>4097:0:1:0:0:0:0:0:0:0:") + c.iptvCurrent)) << playing;
        EXPECT_TRUE(contains(playing, "<e2pmtpid>N/A</e2pmtpid>"));
        EXPECT_TRUE(contains(box.body("/web/epgservicenow", {{"sRef", iptv}}), c.noEpg));

        // /web/session answers 200 only in the DreamOS row, and 404 in the other three.
        EXPECT_EQ(box.client.Get(("/web/session?sessionid=" + kSession).c_str())->status, c.session);
        // A client with no credentials gets 401 and the flavour's own realm.
        httplib::Client anonymous("127.0.0.1", box.simulator.httpPort());
        const httplib::Result refused = anonymous.Get("/web/deviceinfo");
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 401);
        EXPECT_EQ(refused->get_header_value("WWW-Authenticate"), c.realm);

        // newstate 5 puts the box in standby. getcurrent then has an empty service reference and
        // flavour-specific empty PIDs.
        EXPECT_TRUE(contains(box.body("/web/powerstate", {{"newstate", "5"}}), c.powerState));
        const std::string asleep = box.body("/web/getcurrent");
        EXPECT_TRUE(contains(asleep, "<e2servicereference></e2servicereference>")) << asleep;
        EXPECT_TRUE(contains(asleep, c.standbyPids)) << asleep;
        EXPECT_TRUE(contains(box.body("/web/zap", {{"sRef", kSatPlusGold}}), c.zapInStandby));
        // Before standby, the last channel was the IPTV service. It becomes Sat Plus Gold only in
        // flavours that accept a zap in standby, and the box stays in standby either way.
        EXPECT_EQ(box.simulator.state().lastChannel().name == "Sat Plus Gold", !shapeOf(c.flavour).refusesZapInStandby);
        EXPECT_TRUE(box.simulator.state().inStandby());
    }
}

TEST(Enigma2Flavour, DreamOsWantsTheSessionAndPostsWithParametersTheSessionIdIncluded)
{
    Simulator simulator(SimulatorOptions{.dialect = Dialect::Enigma2, .flavour = Enigma2Flavour::DreamOs});
    httplib::Client client("127.0.0.1", simulator.httpPort());
    const std::string session = "sessionid=" + kSession;
    // Sends a raw request without the Box helper, so the session id and method can be left out or
    // misplaced on purpose. No reply reads as status 0.
    const auto status = [&](const char* method, const std::string& target, const std::string& body = {}) {
        const httplib::Result reply = std::string(method) == "GET"
            ? client.Get(target.c_str())
            : client.Post(target.c_str(), body, "application/x-www-form-urlencoded");
        return reply ? reply->status : 0;
    };

    // Without the session id, DreamOS answers 412. After /web/session hands it out, the same GET
    // with the id is answered.
    EXPECT_EQ(status("GET", "/web/getcurrent"), 412);
    EXPECT_TRUE(contains(client.Get("/web/session")->body, "<e2sessionid>" + kSession + "</e2sessionid>"));
    EXPECT_EQ(status("GET", "/web/getcurrent?" + session), 200);
    // getservices with the session is a plain reading request, so DreamOS accepts it as GET.
    EXPECT_EQ(status("GET", "/web/getservices?" + session), 200); // parameters, but no command
    for (const std::string& command :
         std::vector<std::string>{"/web/zap?sRef=" + kSatPlus + "&", "/web/powerstate?", "/web/getaudiotracks?"}) {
        SCOPED_TRACE(command);
        // The three commands sent as GET, even with a valid session, get 405 with an Allow header
        // of POST.
        EXPECT_EQ(status("GET", command + session), 405);
        EXPECT_EQ(client.Get((command + session).c_str())->get_header_value("Allow"), "POST");
    }
    // A POST without the session id is refused with 412 like a GET.
    EXPECT_EQ(status("POST", "/web/getaudiotracks"), 412);
    EXPECT_EQ(status("POST", "/web/zap", "sRef=" + kSatPlus + "&" + session), 200);
    EXPECT_EQ(simulator.state().currentChannel()->name, "Sat Plus");
    // A POST whose parameters sit in the address instead of the body is accepted as well.
    EXPECT_EQ(status("POST", "/web/powerstate?newstate=5&" + session), 200); // parameters in the address
    EXPECT_TRUE(simulator.state().inStandby());
    const std::vector<std::string> log = simulator.requestLog();
    // The request log records a POST's body in full, session id included, with the status after
    // "->".
    EXPECT_NE(std::find(log.begin(), log.end(), "POST /web/zap body sRef=" + kSatPlus + "&" + session + " -> 200"), log.end());
}

TEST(Enigma2Flavour, BouquetHoldsWhatRealBoxesListAndEachEntryPlays)
{
    // DreamOS without credentials, so every request carries only the session id.
    Box box(Enigma2Flavour::DreamOs, std::nullopt);
    // Listing with no sRef gives the bouquets. The last one's name is checked, with its '&'
    // escaped.
    EXPECT_EQ(texts(box.body("/web/getservices"), "e2servicename").back(), "Überall &amp; Mehr");

    const std::string list = box.body("/web/getservices", {{"sRef", kBouquet}});
    EXPECT_EQ(texts(list, "e2servicename"),
              (std::vector<std::string>{"Kino &amp; Mehr", "Sat Plus Gold", "Sat Plus", "", "Versteckt &amp; Still",
                                        "Sat Plus Alternativ", "Filmpalast Österreich", "Radio &amp; Netz",
                                        "Fröhlich &amp; Frei Radio", "Stadtkino Live"}));
    std::vector<std::string> kinds;
    // Keeps a reference up to and including its second colon. For example, "1:0:1:5F10:..." gives
    // "1:0:" and "4097:0:1:..." gives "4097:0:".
    for (const std::string& reference : texts(list, "e2servicereference"))
        kinds.push_back(reference.substr(0, reference.find(':', reference.find(':') + 1) + 1));
    EXPECT_EQ(kinds, (std::vector<std::string>{"1:64:", "1:0:", "1:0:", "1:832:", "1:512:", "1:134:", "1:0:", "1:320:",
                                               "1:0:", "4097:0:"}));

    // The alternatives group: its members, and a zap plays the first of them.
    EXPECT_EQ(texts(box.body("/web/getservices", {{"sRef", kAlternatives}}), "e2servicereference"),
              (std::vector<std::string>{kSatPlus, kSatPlusGold}));
    // Zapping the alternatives group succeeds, and getcurrent then shows kSatPlus, the first
    // member listed above.
    EXPECT_TRUE(contains(box.body("/web/zap", {{"sRef", kAlternatives}}), "<e2state>True</e2state>"));
    EXPECT_EQ(texts(box.body("/web/getcurrent"), "e2servicereference").front(), kSatPlus);

    box.body("/web/zap", {{"sRef", kFilmpalast}});
    // Audio tracks follow the channel zapped to: three for Filmpalast, two for Sat Plus.
    EXPECT_EQ(texts(box.body("/web/getaudiotracks"), "e2audiotrackdescription"),
              (std::vector<std::string>{"MPEG (German)", "AC3 ()", "MPEG (English)"}));
    box.body("/web/zap", {{"sRef", kSatPlus}});
    EXPECT_EQ(texts(box.body("/web/getaudiotracks"), "e2audiotrackdescription"),
              (std::vector<std::string>{"MPEG (Stereo)", "AC3 (Dolby Digital 2.0)"}));

    // The IPTV service plays from its own address on the streaming port, not by its reference.
    const int streamPort = *box.simulator.streamPort();
    const std::string iptv = box.iptvReference();
    // The IPTV reference ends in the percent-encoded address of the stream port's
    // /iptv/stadtkino.ts path, then ':' and the service name.
    const std::string address = "http%3a//127.0.0.1%3a" + std::to_string(streamPort) + "/iptv/stadtkino.ts:Stadtkino Live";
    EXPECT_EQ(iptv, "4097:0:1:0:0:0:0:0:0:0:" + address);
    box.body("/web/zap", {{"sRef", iptv}});
    // Asking the stream port for the IPTV path directly gets an HTTP/1.0 200 reply with a body,
    // not a reply by service reference.
    const std::string own = streamAnswer(streamPort, "GET /iptv/stadtkino.ts HTTP/1.1\r\n\r\n");
    EXPECT_EQ(own.rfind("HTTP/1.0 200 OK", 0), 0u) << own;
    EXPECT_TRUE(contains(own, "\r\n\r\nG"));
    // Asking for the IPTV service by its reference on the stream port gets no answer.
    EXPECT_TRUE(streamAnswer(streamPort, "GET /" + iptv + " HTTP/1.1\r\n\r\n").empty());
    box.body("/web/powerstate", {{"newstate", "5"}});
    EXPECT_TRUE(streamAnswer(streamPort, "GET /" + kRadio + " HTTP/1.1\r\n\r\n").empty());
    EXPECT_EQ(streamAnswer(streamPort, "GET /iptv/stadtkino.ts HTTP/1.1\r\n\r\n").rfind("HTTP/1.0 200 OK", 0), 0u);
}

TEST(Enigma2Flavour, ExecutableTakesAKnownFlavourWithTheEnigma2DialectOnly)
{
    const QString simulator = QStringLiteral(BRISKLET_TEST_BUILD_DIR "/brisklet-receiver-sim");
    // A flavour without the Enigma2 dialect, and a flavour name written in the wrong case: both
    // must be refused.
    for (const QStringList& wrong : {QStringList{"--flavour", "dreamos"}, QStringList{"--dialect", "enigma2", "--flavour", "OpenWebif"}}) {
        SCOPED_TRACE(wrong.join(' ').toStdString());
        QProcess process;
        process.start(simulator, wrong);
        ASSERT_TRUE(process.waitForFinished(10'000));
        // A wrong argument ends the process with status 2 and a usage text that mentions
        // "--flavour F".
        EXPECT_EQ(process.exitCode(), 2);
        EXPECT_TRUE(process.readAllStandardError().contains("--flavour F"));
    }

    QProcess process;
    process.start(simulator, {"--dialect", "enigma2", "--flavour", "webif-2011", "--no-stream"});
    // The first line of output announces the running simulator with its dialect and flavour in
    // parentheses.
    ASSERT_TRUE(process.waitForReadyRead(10'000));
    const QString line = QString::fromUtf8(process.readLine());
    EXPECT_TRUE(line.contains(QLatin1String("(Enigma2) (webif-2011)"))) << line.toStdString();
    // The port is taken as the text after the line's second ':' up to the next blank.
    httplib::Client client("127.0.0.1", line.section(QLatin1Char(':'), 2).section(QLatin1Char(' '), 0, 0).toInt());
    const httplib::Result device = client.Get("/web/deviceinfo");
    ASSERT_TRUE(device);
    EXPECT_TRUE(contains(device->body, "<e2webifversion>1.6.8</e2webifversion>"));
    // The simulator keeps running until stopped, so it is terminated here and given five seconds
    // to end.
    process.terminate();
    process.waitForFinished(5'000);
}
