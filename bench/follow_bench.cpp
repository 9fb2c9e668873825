// SPDX-License-Identifier: GPL-2.0-or-later
// How soon the player follows the program's own zap: the window against the simulated receiver
// on loopback, on the real clock, streaming; ten double-clicks on channels in turn, each some
// way into the stream follower's ten-second cycle. Prints, per dialect, the median and the
// maximum time from the double-click to the new player's start.
// Usage: follow_bench [zaps per dialect, default 10]

#include "app/MainWindow.h"
#include "app/Services.h"
#include "bench/QuietServices.h"
#include "platform/Clock.h"
#include "platform/Drive.h"
#include "platform/HttpClient.h"
#include "platform/Registry.h"
#include "sim/Simulator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace brisklet;

namespace {

// Notes when each player start comes, and starts nothing.
class TimedProcessStarter final : public ProcessStarter {
public:
    void start(const QString&) override {}
    void startWatched(const QString&, EarlyEndReport, int) override { ++starts; }
    void stopWatched() override {}
    int starts = 0;
};

void doubleClickRow(QListWidget* list, int row)
{
    list->scrollToItem(list->item(row));
    const QPoint at = list->visualItemRect(list->item(row)).center();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
}

// Runs the event loop until `done` or `limitMs` have passed; false on the limit.
template <typename Done>
bool runUntil(Done done, qint64 limitMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

void pause(qint64 ms)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

void benchDialect(const char* name, sim::Dialect dialect, int zaps)
{
    sim::Simulator simulator(sim::SimulatorOptions{.dialect = dialect});
    QTemporaryDir folder;
    FileRegistry registry(folder.filePath(QStringLiteral("registry")));
    registry.write(PlayerLauncher::playerCommandValue(), QStringLiteral("\"/usr/bin/vlc\" --started-from-file \"%1\""));
    Drive drive(folder.filePath(QStringLiteral("drive_c")));
    SystemClock clock;
    TimedProcessStarter processes;
    CurlHttpClient inet1;
    CurlHttpClient inet2;
    bench::NoAlerts alerts;
    MainWindow window(Services{registry, drive, clock, processes, inet1, inet2, alerts, [] {}});
    const MainWindowControls& controls = window.controls();
    controls.text1->setText(QStringLiteral("127.0.0.1"));
    controls.text7->setText(QString::number(simulator.httpPort()));
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);

    const auto settle = [&window] { runUntil([&window] { return !window.session().isBusy(); }, 15'000); };
    QTest::mouseClick(controls.command9, Qt::LeftButton);
    settle();
    doubleClickRow(controls.list1, 0);
    settle();
    std::vector<int> channels; // rows that zap to a channel of the box
    for (int row = 0; row < controls.list2->count(); ++row) {
        if (controls.list2->item(row)->data(kReferenceRole).toString().startsWith(QLatin1String("1:0:")))
            channels.push_back(row);
    }
    if (channels.size() < 3) {
        std::printf("%s: the first bouquet holds too few channels\n", name);
        return;
    }
    QTest::mouseClick(controls.command1, Qt::LeftButton);
    if (!runUntil([&] { return processes.starts == 1; }, 15'000)) {
        std::printf("%s: the first player never started\n", name);
        return;
    }

    std::vector<double> ms;
    for (int zap = 0; zap < zaps; ++zap) {
        pause(700 + 900 * (zap % 10)); // somewhere else in the cycle each time
        const int before = processes.starts;
        QElapsedTimer sinceClick;
        sinceClick.start();
        doubleClickRow(controls.list2, channels[1 + zap % 2]);
        if (!runUntil([&] { return processes.starts > before; }, 15'000)) {
            std::printf("%s: zap %d: no new player within 15 s\n", name, zap + 1);
            return;
        }
        ms.push_back(static_cast<double>(sinceClick.nsecsElapsed()) / 1e6);
    }
    window.endStreamMonitors();
    std::sort(ms.begin(), ms.end());
    const double median = ms.size() % 2 ? ms[ms.size() / 2] : (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
    std::printf("%-8s %2zu zaps, double-click to the new player's start: median %7.1f ms, max %7.1f ms\n", name,
                ms.size(), median, ms.back());
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int zaps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    benchDialect("Enigma1", sim::Dialect::Enigma1, zaps);
    benchDialect("Enigma2", sim::Dialect::Enigma2, zaps);
    return 0;
}
