// SPDX-License-Identifier: GPL-2.0-or-later
// The longest gap between two repaints of the window while a request waits: the guide request
// to a receiver that answers only after three seconds, while the window is asked to repaint
// every 10 ms (as dragging another window over it would).
#include "app/MainWindow.h"
#include "app/Services.h"
#include "bench/QuietServices.h"
#include "platform/Clock.h"
#include "platform/Drive.h"
#include "platform/HttpClient.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <httplib.h>
#include <cstdio>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Remembers when the watched widget was painted.
class PaintTimes final : public QObject {
public:
    // Installs itself as the widget's event filter, so it sees the window's paint events. Paints
    // that come before the clock is started are not recorded.
    explicit PaintTimes(QWidget* widget) { widget->installEventFilter(this); }
    // Milliseconds from the clock's start to each paint, in the order they arrived, so the values
    // never decrease.
    std::vector<qint64> ms;
    QElapsedTimer clock;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Only records the paint and returns false, so the window still paints as usual.
        if (event->type() == QEvent::Paint && clock.isValid())
            ms.push_back(clock.elapsed());
        return false;
    }
};

// longest is the widest gap in ms, paints counts the paints up to the end of the wait, and waited
// is the whole wait in ms.
struct Gaps {
    qint64 longest = 0;
    std::size_t paints = 0;
    qint64 waited = 0;
};

Gaps measure(brisklet::CurlHttpClient& inet, int port)
{
    // The temporary folder holds the registry and the drive, so they start empty and go when
    // measure returns.
    QTemporaryDir folder;
    brisklet::FileRegistry registry(folder.filePath(QStringLiteral("registry")));
    brisklet::Drive drive(folder.filePath(QStringLiteral("drive_c")));
    brisklet::SystemClock clock;
    brisklet::bench::NoProcessStarter processes;
    brisklet::bench::NoAlerts alerts;
    brisklet::MainWindow window(brisklet::Services{registry, drive, clock, processes, inet, inet, alerts, [] {}});
    window.controls().text1->setText(QStringLiteral("127.0.0.1"));
    window.controls().text7->setText(QString::number(port));
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);

    // Installed only after the window is exposed; the paints of the first show come before the
    // clock starts and are skipped anyway.
    PaintTimes paints(&window);
    QTimer repaint;
    // Each tick asks for a repaint. If the event loop is stuck inside the request, no paint
    // arrives and the gap grows.
    QObject::connect(&repaint, &QTimer::timeout, &window, [&window] { window.update(); });
    repaint.start(10);
    // Flushes the events that are already pending before the clock starts.
    QApplication::processEvents();

    paints.clock.start();
    window.controls().command6->click(); // EPG: one guide request, answered after three seconds
    // Pumps events, waiting up to 10 ms at a time, until the session is no longer busy.
    do
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    while (window.session().isBusy());
    Gaps gaps;
    gaps.waited = paints.clock.elapsed();
    qint64 previous = 0;
    // Example: paints at 12, 25 and 3010 with a wait of 3020 give gaps of 12, 13 and 2985. The
    // tail of 10 follows, so longest is 2985. Paints after the wait ends are not counted.
    for (const qint64 at : paints.ms) {
        if (at > gaps.waited)
            break;
        gaps.longest = std::max(gaps.longest, at - previous);
        previous = at;
        ++gaps.paints;
    }
    // The tail after the last paint counts too, so a window that never repaints reports the whole
    // wait as its gap.
    gaps.longest = std::max(gaps.longest, gaps.waited - previous);
    return gaps;
}

} // namespace

int main(int argc, char* argv[])
{
    // Must be set before QApplication is built, so that no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    httplib::Server receiver;
    receiver.Get("/cgi-bin/getcurrentepg", [](const httplib::Request&, httplib::Response& response) {
        // Sleeps on the server's thread, so only the client side's waiting is measured.
        std::this_thread::sleep_for(3s);
        response.set_content("<p>20:15 Tagesschau</p>", "text/html");
    });
    // Binds a free port on loopback only.
    const int port = receiver.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { receiver.listen_after_bind(); });
    // Spins until the server accepts connections, so the click never meets a closed port.
    while (!receiver.is_running())
        std::this_thread::yield();

    brisklet::CurlHttpClient inet(60s);
    const Gaps withWait = measure(inet, port);

    std::printf("request answered after       %lld ms\n", static_cast<long long>(withWait.waited));
    std::printf("longest gap between repaints %lld ms over %zu repaints  (aim < 150 ms)\n",
                static_cast<long long>(withWait.longest), withWait.paints);

    // Stopping ends listen_after_bind, so the join below returns.
    receiver.stop();
    serving.join();
    return 0;
}
