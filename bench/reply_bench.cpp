// SPDX-License-Identifier: GPL-2.0-or-later
// Hostile receiver replies through the real window, on both dialects: for each shape, the time
// from the click ("Fill Channel List" for lists, "EPG/Chan info" for the guide's replies) until
// the window shows the outcome, the peak memory meanwhile, and what the status bar says.
// Replies come from an in-process client (no network), each at most the HTTP client's 16 MiB.
#include "bench/PeakMemory.h"
#include "app/MainWindow.h"
#include "app/Services.h"
#include "bench/QuietServices.h"
#include "platform/Clock.h"
#include "platform/Drive.h"
#include "platform/HttpClient.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <cstdio>
#include <functional>
#include <map>

namespace {

using brisklet::bench::peakMemoryMb;
using brisklet::bench::resetPeakMemory;

using brisklet::HttpReply;

// Answers by path (without the query) from a table; 404 for anything else.
class TableReplies final : public brisklet::HttpClient {
public:
    // Goes through send as a GET and keeps only the body, dropping the status.
    QByteArray get(const QString& url, const std::optional<brisklet::HttpCredentials>& credentials) override
    {
        return send(brisklet::HttpMethod::Get, url, credentials).body;
    }
    // Only the URL path is used, so the method, the host, the query and the credentials never
    // affect the answer. Any path missing from the map gets a 404.
    HttpReply send(brisklet::HttpMethod, const QString& url, const std::optional<brisklet::HttpCredentials>&) override
    {
        const auto reply = replies.find(QUrl(url).path());
        return reply == replies.end() ? HttpReply{404, "<html>404</html>"} : reply->second;
    }
    // main fills ordinary answers first; each shape then overwrites one path.
    std::map<QString, HttpReply> replies;
};

// Served at /web/deviceinfo only for Enigma2 shapes; for the others that path answers 404.
const QByteArray kDeviceInfo = "<?xml version=\"1.0\"?>\n<e2deviceinfo><e2webifversion>OWIF 1.5.2</e2webifversion></e2deviceinfo>";
const QByteArray kRunning = "<e2powerstate><e2instandby>false</e2instandby></e2powerstate>";
const QByteArray kCurrent = "<e2currentserviceinformation><e2service><e2servicereference>1:0:1:1:1:1:C00000:0:0:0:"
                            "</e2servicereference><e2servicename>Eins</e2servicename></e2service></e2currentserviceinformation>";

// Unlike guide_bench's helper, the argument here is a count of copies, not a byte budget.
QByteArray repeated(const QByteArray& piece, qsizetype count)
{
    return piece.repeated(count);
}

QByteArray services(const QByteArray& inside)
{
    return "<e2servicelist>" + inside + "</e2servicelist>";
}

// One event with a fixed id, a duration of 3600 and the title "Film"; only the start and the
// description vary.
QByteArray event(const QByteArray& start, const QByteArray& description)
{
    return "<e2eventlist><e2event><e2eventid>1</e2eventid><e2eventstart>" + start
        + "</e2eventstart><e2eventduration>3600</e2eventduration><e2eventtitle>Film</e2eventtitle><e2eventdescription>"
        + description + "</e2eventdescription></e2event></e2eventlist>";
}

// Puts count attributes of the form aN="1" on one element. For example, count 2 gives <e a0="1"
// a1="1">text</e>.
QByteArray attributes(const QByteArray& element, int count, const QByteArray& text)
{
    QByteArray out = "<" + element;
    for (int i = 0; i < count; ++i)
        out += " a" + QByteArray::number(i) + "=\"1\"";
    return out + ">" + text + "</" + element + ">";
}

struct Shape {
    const char* name;
    bool enigma2;
    // main compares this with "fill"; any other value clicks the guide button.
    const char* button; // "fill" or "guide"
    std::function<void(TableReplies&)> replies;
};

constexpr qsizetype kMiB = 1024 * 1024;

// Each shape sets the reply for exactly one path, replacing the default that main put there.
const Shape kShapes[] = {
    {"80,000 unclosed in a name", true, "fill",
     [](TableReplies& t) { t.replies[QStringLiteral("/web/getservices")] = {200, services("<e2service><e2servicename>" + repeated("<a>", 80000))}; }},
    {"80,000 unclosed in e2instandby", true, "guide",
     [](TableReplies& t) { t.replies[QStringLiteral("/web/powerstate")] = {200, "<e2powerstate><e2instandby>" + repeated("<a>", 80000)}; }},
    {"80,000 unclosed in an event title", true, "guide",
     [](TableReplies& t) { t.replies[QStringLiteral("/web/epgservicenow")] = {200, "<e2eventlist><e2event><e2eventtitle>" + repeated("<a>", 80000)}; }},
    {"entities, 1 MiB of &a;", true, "fill",
     [](TableReplies& t) {
         // Entity a is 4000 bytes; it is referenced kMiB / 3 = 349,525 times, at 3 bytes per
         // reference, which is about 1 MiB of references.
         t.replies[QStringLiteral("/web/getservices")] = {200, "<!DOCTYPE x [<!ENTITY a \"" + QByteArray(4000, 'y') + "\">]>"
                                                               + services("<e2service><e2servicename>" + repeated("&a;", kMiB / 3) + "</e2servicename></e2service>")};
     }},
    {"40,000 attributes on deviceinfo", true, "fill",
     [](TableReplies& t) { t.replies[QStringLiteral("/web/deviceinfo")] = {200, attributes("e2deviceinfo", 40000, "x")}; }},
    {"40,000 attributes on powerstate", true, "guide",
     [](TableReplies& t) { t.replies[QStringLiteral("/web/powerstate")] = {200, "<e2powerstate>" + attributes("e2instandby", 40000, "false") + "</e2powerstate>"}; }},
    {"one 16-million-character name", true, "fill",
     [](TableReplies& t) {
         // The 200 bytes held back leave room for the 146 bytes of surrounding markup, so the
         // whole reply stays under 16 MiB.
         t.replies[QStringLiteral("/web/getservices")] = {200, services("<e2service><e2servicereference>1:7:1:0:0:0:0:0:0:0:</e2servicereference><e2servicename>"
                                                                        + QByteArray(16 * kMiB - 200, 'n') + "</e2servicename></e2service>")};
     }},
    {"100,000 services in 14 MB", true, "fill",
     [](TableReplies& t) {
         t.replies[QStringLiteral("/web/getservices")] = {200, services(repeated("<e2service><e2servicereference>1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.favourites.tv\" ORDER BY bouquet</e2servicereference><e2servicename>Das Erste HD &amp; mehr</e2servicename></e2service>\n", 100000))};
     }},
    {"300,000 minimal services", true, "fill",
     [](TableReplies& t) { t.replies[QStringLiteral("/web/getservices")] = {200, services(repeated("<e2service/>", 300000))}; }},
    {"16 MiB &amp; flood in a name", true, "fill",
     [](TableReplies& t) {
         // "&amp;" is 5 bytes, so 16 MiB / 5 - 20 = 3,355,423 copies make 16,777,115 bytes. That
         // leaves 101 bytes under 16 MiB, enough for the 85 bytes of wrapper.
         t.replies[QStringLiteral("/web/getservices")] = {200, services("<e2service><e2servicename>" + repeated("&amp;", 16 * kMiB / 5 - 20) + "</e2servicename></e2service>")};
     }},
    {"16 MiB &amp; flood in a description", true, "guide",
     [](TableReplies& t) { t.replies[QStringLiteral("/web/epgservicenow")] = {200, event("1797106500", repeated("&amp;", 16 * kMiB / 5 - 60))}; }},
    {"e2eventstart 9223372036854775807", true, "guide",
     [](TableReplies& t) { t.replies[QStringLiteral("/web/epgservicenow")] = {200, event("9223372036854775807", "x")}; }},
    {"one 16 MiB line", false, "fill",
     [](TableReplies& t) { t.replies[QStringLiteral("/cgi-bin/getServices")] = {200, "4097:7:0:1:0:0:0:0:0:0:;" + QByteArray(16 * kMiB - 40, 'n') + "\n"}; }},
    {"one 2 MiB line", false, "fill",
     [](TableReplies& t) { t.replies[QStringLiteral("/cgi-bin/getServices")] = {200, "4097:7:0:1:0:0:0:0:0:0:;" + QByteArray(2 * kMiB, 'n') + "\n"}; }},
    {"100,000 lines", false, "fill",
     [](TableReplies& t) { t.replies[QStringLiteral("/cgi-bin/getServices")] = {200, repeated("4097:7:0:33fc5:0:0:0:0:0:0:/var/tuxbox/config/enigma/userbouquet.33fc5.tv;Favourites & more\n", 100000)}; }},
    {"300,000 minimal lines", false, "fill",
     [](TableReplies& t) { t.replies[QStringLiteral("/cgi-bin/getServices")] = {200, repeated("1;x\n", 300000)}; }},
    {"16 MiB of LF", false, "fill",
     [](TableReplies& t) { t.replies[QStringLiteral("/cgi-bin/getServices")] = {200, QByteArray(16 * kMiB - 1, '\n')}; }},
};

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("%-38s %-8s %10s %10s  %s\n", "shape", "dialect", "ms", "peak MB", "status bar");

    for (const Shape& shape : kShapes) {
        TableReplies inet;
        // The dialect is chosen per shape only by whether deviceinfo answers; the other defaults
        // are served either way.
        inet.replies[QStringLiteral("/web/deviceinfo")] = shape.enigma2 ? HttpReply{200, kDeviceInfo} : HttpReply{404, "<html>404</html>"};
        inet.replies[QStringLiteral("/web/powerstate")] = {200, kRunning};
        inet.replies[QStringLiteral("/web/getcurrent")] = {200, kCurrent};
        inet.replies[QStringLiteral("/web/epgservicenow")] = {200, event("1797106500", "x")};
        inet.replies[QStringLiteral("/cgi-bin/getcurrentepg")] = {200, "<html><body>Eins</body></html>"};
        // Applied after the defaults so the shape's reply wins on its path.
        shape.replies(inet);

        // A fresh folder, registry and drive for each shape, so no stored setting or cache carries
        // over from the previous shape.
        QTemporaryDir folder;
        brisklet::FileRegistry registry(folder.filePath(QStringLiteral("registry")));
        brisklet::Drive drive(folder.filePath(QStringLiteral("drive_c")));
        brisklet::SystemClock clock;
        brisklet::bench::NoProcessStarter processes;
        brisklet::bench::NoAlerts alerts;
        // The same TableReplies serves both client slots.
        brisklet::MainWindow window(brisklet::Services{registry, drive, clock, processes, inet, inet, alerts, [] {}});
        const brisklet::MainWindowControls& controls = window.controls();
        // TableReplies ignores the host, so this address is never contacted; it only gives the
        // window something to send to.
        controls.text1->setText(QStringLiteral("192.168.0.5"));
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return 1;
        // Pending start-up events are drained before the peak is reset, so they do not count
        // toward the shape's figures.
        QApplication::processEvents();

        resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(QByteArray(shape.button) == "fill" ? controls.command9 : controls.command6, Qt::LeftButton);
        window.repaint();
        // Timing stops after one pass of processEvents; any work still queued after that pass is
        // not in the figure.
        QApplication::processEvents();
        const double ms = timer.nsecsElapsed() / 1e6;
        // Only the first 110 characters of the status message are printed, to keep each row on one
        // line.
        std::printf("%-38s %-8s %10.1f %10.1f  %s\n", shape.name, shape.enigma2 ? "Enigma2" : "Enigma1", ms, peakMemoryMb(),
                    controls.statusBar1->currentMessage().left(110).toLocal8Bit().constData());
        std::fflush(stdout);
    }
    return 0;
}
