// SPDX-License-Identifier: GPL-2.0-or-later
// Time from constructing the main window, with every setting stored and a bouquet list of
// 1,000 items in the cache file, to its first show; and the process's peak memory.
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
#include "settings/BouquetCache.h"
#include "settings/SettingsStore.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QListWidget>
#include <QTest>
#include <cstdio>
#include <sys/resource.h>

namespace {

using brisklet::bench::NoAlerts;
using brisklet::bench::NoProcessStarter;
using brisklet::bench::NoHttpClient;

// Writes nine settings under kSettingsKey and saves 1,000 bouquet names to the cache before the
// window exists, so the constructor has a full load to read.
void seed(brisklet::Registry& registry, const brisklet::Drive& drive)
{
    const std::pair<const char*, const char*> values[] = {
        {"user", "root"}, {"pass", "secret"}, {"port", "80"}, {"IP", "192.168.1.7"}, {"auth", "1"},
        {"lang0", "0"},   {"lang1", "8"},     {"lang2", "-1"}, {"lang3", "-1"}};
    for (const auto& [name, value] : values)
        registry.write(brisklet::kSettingsKey + QLatin1String(name), QLatin1String(value));

    QStringList bouquets;
    // Names run from "Bouquet 0 (TV)" to "Bouquet 999 (TV)".
    for (int i = 0; i < 1000; ++i)
        bouquets.append(QStringLiteral("Bouquet %1 (TV)").arg(i));
    brisklet::BouquetCache(drive).save(bouquets);
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir folder;
    brisklet::FileRegistry registry(folder.filePath(QStringLiteral("registry")));
    brisklet::Drive drive(folder.filePath(QStringLiteral("drive_c")));
    brisklet::SystemClock clock;
    NoProcessStarter processes;
    NoHttpClient inet1;
    NoHttpClient inet2;
    NoAlerts alerts;
    seed(registry, drive);

    QElapsedTimer elapsed;
    // Started before construction, so constructedNs covers the constructor and shownNs covers
    // construction plus the first show.
    elapsed.start();
    brisklet::MainWindow window(
        brisklet::Services{registry, drive, clock, processes, inet1, inet2, alerts, [] {}});
    const qint64 constructedNs = elapsed.nsecsElapsed();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was never exposed\n");
        return 1;
    }
    const qint64 shownNs = elapsed.nsecsElapsed();

    rusage usage{};
    // Read after the window is shown. ru_maxrss is in kilobytes on Linux, hence the / 1024.0 to
    // get MB.
    getrusage(RUSAGE_SELF, &usage);
    std::printf("start-up load (constructor): %.1f ms\n", constructedNs / 1e6);
    std::printf("construct to first show:     %.1f ms  (aim < 100 ms)\n", shownNs / 1e6);
    // Counting list1 shows whether all 1,000 cached bouquets reached the window.
    std::printf("bouquets loaded:             %d\n", window.controls().list1->count());
    std::printf("peak memory (max RSS):       %.1f MB  (aim < 60 MB)\n", usage.ru_maxrss / 1024.0);
    return 0;
}
