// SPDX-License-Identifier: GPL-2.0-or-later
// Channel navigation with a bouquet of 20,000 entries served on loopback: the time to fill
// List2 by a bouquet double-click (both getServices requests included) and the time to zap the
// bouquet's last channel by double-click (line walk, zap request and guide request included),
// each until the window has repainted.
#include "app/MainWindow.h"
#include "app/Services.h"
#include "bench/QuietServices.h"
#include "platform/Alerts.h"
#include "platform/Clock.h"
#include "platform/Drive.h"
#include "platform/Failure.h"
#include "platform/HttpClient.h"
#include "platform/ProcessStarter.h"
#include "platform/Registry.h"
#include "receiver/ServiceList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using brisklet::bench::NoAlerts;
using brisklet::bench::NoProcessStarter;

// With a marker every hundred entries, 200 of the 20,000 lines are markers; List2 must end with
// exactly this many rows.
constexpr int kEntries = 20000;
// Fifteen rounds; the median is the eighth smallest figure.
constexpr int kRounds = 15;
const std::string kBouquetReference = "4097:7:0:1:0:0:0:0:0:0:/var/tuxbox/config/enigma/userbouquet.1.tv";

// Channel lines as the receiver writes them, a marker line every hundred entries.
std::string channelReply()
{
    std::string reply;
    char line[128];
    for (int i = 0; i < kEntries; ++i) {
        // Markers at i = 0, 100, 200…; i = 200 gives "1:64:2:0:0:0:0:0:0:0:;Block 2", while i =
        // 255 gives a channel line with "ff" in the reference, "Channel 00255" and "Provider 0".
        if (i % 100 == 0)
            std::snprintf(line, sizeof line, "1:64:%x:0:0:0:0:0:0:0:;Block %d\n", i / 100, i / 100);
        else
            std::snprintf(line, sizeof line, "1:0:1:%x:44d:1:c00000:0:0:0:;Channel %05d;Provider %d;19.2E\n", i, i,
                          i % 17);
        reply += line;
    }
    return reply;
}

class Receiver {
public:
    Receiver() : channels_(channelReply())
    {
        server_.Get("/cgi-bin/getServices", [this](const httplib::Request& request, httplib::Response& response) {
            // Only the root query gets the one bouquet line; any other getServices request,
            // whatever its ref, gets the full channel reply.
            const bool root = request.target.ends_with("ref=4097:7:0:6:0:0:0:0:0:0:");
            response.set_content(root ? kBouquetReference + ";Everything\n" : channels_, "text/plain");
        });
        server_.Get("/cgi-bin/zapTo", [this](const httplib::Request& request, httplib::Response& response) {
            // Handlers run on the server thread, so the mutex guards lastZap_ against
            // takeLastZap() on the main thread.
            const std::lock_guard lock(mutex_);
            lastZap_ = request.target;
            response.status = 204;
        });
        server_.Get("/cgi-bin/getcurrentepg", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html><body><b>Channel</b><br>20:15 News</body></html>", "text/html");
        });
        // A free port on loopback; the window is pointed at it through Text7.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Waits until the server listens, so the window's first request is not refused.
        while (!server_.is_running())
            std::this_thread::yield();
    }
    ~Receiver()
    {
        // stop() makes listen_after_bind() return, which lets join() finish.
        server_.stop();
        thread_.join();
    }
    int port() const { return port_; }
    const std::string& channels() const { return channels_; }
    std::string takeLastZap()
    {
        const std::lock_guard lock(mutex_);
        // Returns and clears, so a later call sees only zaps made since.
        return std::exchange(lastZap_, std::string());
    }

private:
    std::mutex mutex_;
    std::string lastZap_;
    std::string channels_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

void doubleClickRow(QListWidget* list, int row)
{
    // Scrolled first so the item has an on-screen rectangle to click.
    list->scrollToItem(list->item(row));
    const QPoint at = list->visualItemRect(list->item(row)).center();
    // Press and release before the double-click, then a release, the order a real double-click
    // delivers.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
}

struct Figures {
    double median;
    double best;
};

Figures summary(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    // The middle element of the sorted figures, index 7 of 15 (the upper middle for even counts),
    // and the smallest as best.
    return {ms[ms.size() / 2], ms.front()};
}

struct Timing {
    Figures shown;   // the action and the repaint that follows it
    Figures settled; // until `settled` holds, the event loop running meanwhile
};

// Milliseconds per round, the prepare step untimed.
Timing measure(const std::function<void()>& prepare, const std::function<void()>& action,
               const std::function<bool()>& settled = [] { return true; })
{
    std::vector<double> shown;
    std::vector<double> done;
    for (int round = 0; round < kRounds; ++round) {
        // The timer starts after prepare(), so clearing or resetting is not counted.
        prepare();
        QElapsedTimer timer;
        timer.start();
        action();
        QApplication::processEvents(); // the repaint belongs to what the user waits for
        shown.push_back(timer.nsecsElapsed() / 1e6);
        // With the default settled, which is always true, done equals shown.
        while (!settled())
            QApplication::processEvents();
        done.push_back(timer.nsecsElapsed() / 1e6);
    }
    return {summary(shown), summary(done)};
}

} // namespace

int main(int argc, char* argv[])
{
    // Offscreen, so the benchmark runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    Receiver receiver;
    QTemporaryDir folder;
    brisklet::FileRegistry registry(folder.filePath(QStringLiteral("registry")));
    brisklet::Drive drive(folder.filePath(QStringLiteral("drive_c")));
    brisklet::SystemClock clock;
    NoProcessStarter processes;
    brisklet::CurlHttpClient inet1;
    brisklet::CurlHttpClient inet2;
    NoAlerts alerts;
    brisklet::MainWindow window(brisklet::Services{registry, drive, clock, processes, inet1, inet2, alerts, [] {}});
    const brisklet::MainWindowControls& controls = window.controls();
    controls.text1->setText(QStringLiteral("127.0.0.1"));
    controls.text7->setText(QString::number(receiver.port()));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was never exposed\n");
        return 1;
    }

    // The root reply lists a single bouquet, so Command9 must leave exactly one row in List1.
    QTest::mouseClick(controls.command9, Qt::LeftButton);
    if (controls.list1->count() != 1) {
        std::fprintf(stderr, "Fill Channel List listed %d bouquets\n", controls.list1->count());
        return 1;
    }

    // Laid out in full once the last item has its place.
    const auto laidOut = [&] {
        const int count = controls.list2->count();
        // The last item's rectangle is valid only once layout has reached it, which the settled
        // figure waits for.
        return count > 0 && controls.list2->visualItemRect(controls.list2->item(count - 1)).isValid();
    };
    // List2 is cleared before each round so every round fills it anew.
    const Timing fill = measure([&] { controls.list2->clear(); }, [&] { doubleClickRow(controls.list1, 0); }, laidOut);
    if (controls.list2->count() != kEntries) {
        std::fprintf(stderr, "the bouquet listed %d entries\n", controls.list2->count());
        return 1;
    }

    const int last = controls.list2->count() - 1;
    // The untimed prepare empties lastZap_, so the check below sees the final round's zap.
    const Timing zap = measure([&] { receiver.takeLastZap(); }, [&] { doubleClickRow(controls.list2, last); });
    // Row 19999 is a channel line, and its reference carries the row number in hex, "4e1f".
    const std::string expectedZap = "/cgi-bin/zapTo?path=1:0:1:" + QString::number(last, 16).toStdString() + ":44d:1:c00000:0:0:0:";
    if (const std::string zapped = receiver.takeLastZap(); zapped != expectedZap) {
        std::fprintf(stderr, "zapped \"%s\", not the last channel\n", zapped.c_str());
        return 1;
    }

    // The pure steps alone, to tell them from the requests and the widgets.
    const QString servList = QString::fromStdString(receiver.channels());
    const QString lastName = controls.list2->item(last)->text();
    // The parsing and the walk timed on the raw reply, with no request or widget involved; only
    // the shown figure means anything here.
    const Figures items =
        measure([] {}, [&] { (void)brisklet::ServiceListItems(servList, brisklet::kChannelSeparator); }).shown;
    const Figures walk = measure([] {}, [&] { (void)brisklet::FindServiceReference(servList, lastName); }).shown;

    std::printf("bouquet of %d entries (%zu bytes), median / best of %d rounds\n", kEntries, receiver.channels().size(),
                kRounds);
    std::printf("fill List2 by bouquet double-click:   %6.1f ms / %6.1f ms  (aim < 50 ms)\n", fill.shown.median,
                fill.shown.best);
    std::printf("  until every item is laid out:       %6.1f ms / %6.1f ms  (in batches, window responsive)\n",
                fill.settled.median, fill.settled.best);
    std::printf("  building the items alone:           %6.1f ms / %6.1f ms\n", items.median, items.best);
    std::printf("zap the last channel by double-click: %6.1f ms / %6.1f ms  (aim < 50 ms)\n", zap.shown.median,
                zap.shown.best);
    std::printf("  of which the walk to the last line: %6.1f ms / %6.1f ms\n", walk.median, walk.best);
    return 0;
}
