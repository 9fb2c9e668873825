// SPDX-License-Identifier: GPL-2.0-or-later
// The guide window against the simulator with a bouquet of 500 channels: from the arrival of
// the channel list and of the now/next reply to the table painted, and from the arrival of a
// 24-hour schedule of about 100 events to the schedule painted (reading the reply included in
// both), then the peak memory of the process with the window open (the simulator, which runs
// in this process, included).
#include "app/GuideTableModel.h"
#include "app/GuideWindow.h"
#include "bench/PeakMemory.h"
#include "platform/Clock.h"
#include "platform/Registry.h"
#include "receiver/ReceiverSession.h"
#include "sim/Simulator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace brisklet;

constexpr int kChannels = 500;
constexpr int kRounds = 10;

sim::LineUp bigLineUp()
{
    sim::LineUp lineUp;
    sim::Bouquet bouquet{"4097:7:0:50:0:0:0:0:0:0:/var/tuxbox/config/enigma/userbouquet.50.tv", "Alle 500", {}};
    for (int i = 0; i < kChannels; ++i) {
        char reference[64];
        std::snprintf(reference, sizeof reference, "1:0:1:%x:44d:1:c00000:0:0:0:", 0x1000 + i);
        sim::Channel channel{reference, "Kanal " + std::to_string(i + 1), "Anbieter", "19.2E",
                             static_cast<std::uint16_t>(0x1000 + i), 0x64, 0xff, 0xff, {{0x100, 4, "deu"}},
                             "20:15 Abendprogramm"};
        channel.guideEventMinutes = 14; // about 100 events a day
        lineUp.channels.push_back(channel);
        if (i % 50 == 0)
            bouquet.entries.push_back({-1, "Block " + std::to_string(i / 50 + 1)});
        bouquet.entries.push_back({i, ""});
    }
    lineUp.bouquets.push_back(bouquet);
    return lineUp;
}

// The real client, noting when each reply is handed on: the moment it arrived.
class ArrivalClock final : public HttpClient {
public:
    QByteArray get(const QString& url, const std::optional<HttpCredentials>& credentials) override
    {
        return real_.get(url, credentials);
    }
    HttpReply send(HttpMethod method, const QString& url, const std::optional<HttpCredentials>& credentials) override
    {
        return real_.send(method, url, credentials);
    }
    std::unique_ptr<HttpRequest> start(HttpMethod method, const QString& url, const std::optional<HttpCredentials>& credentials,
                                       std::function<void(HttpOutcome)> done) override
    {
        return real_.start(method, url, credentials, [this, url, done](HttpOutcome outcome) {
            const QString page = url.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('/'), -1);
            arrivedNs.insert(page, timer.nsecsElapsed());
            done(std::move(outcome));
        });
    }

    QElapsedTimer timer;
    QHash<QString, qint64> arrivedNs; // by page ("epgservice"), since last cleared

private:
    CurlHttpClient real_;
};

struct Figures {
    std::vector<double> ms;
    void print(const char* what)
    {
        std::sort(ms.begin(), ms.end());
        std::printf("%-52s median %7.1f ms   worst %7.1f ms   (%zu rounds)\n", what, ms[ms.size() / 2], ms.back(), ms.size());
    }
};

// Waits until `ready`, paints `view` at once, and gives the milliseconds since the reply from
// `page` arrived.
template <typename Ready>
double untilPainted(ArrivalClock& inet, const char* page, Ready ready, QWidget* view)
{
    const QString name = QString::fromLatin1(page);
    if (!QTest::qWaitFor([&] { return inet.arrivedNs.contains(name) && ready(); }, 20000)) {
        std::fprintf(stderr, "no reply from %s in time\n", page);
        std::exit(1);
    }
    view->repaint();
    return (inet.timer.nsecsElapsed() - inet.arrivedNs.value(name)) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    sim::Simulator simulator(sim::SimulatorOptions{.dialect = sim::Dialect::Enigma2, .lineUp = bigLineUp()});
    QTemporaryDir store;
    FileRegistry registry(store.path());
    SystemClock clock;
    ArrivalClock inet1;
    ArrivalClock inet2;
    inet1.timer.start();
    const ConnectionSettings settings{QStringLiteral("127.0.0.1"), QString::number(simulator.httpPort()), false, QString(), QString()};
    ReceiverSession session([settings] { return settings; }, inet1, inet2);
    bench::resetPeakMemory();

    auto* guide = new GuideWindow(session, clock, registry, {});
    guide->show();
    if (!QTest::qWaitForWindowExposed(guide)) {
        std::fprintf(stderr, "the guide window was never exposed\n");
        return 1;
    }
    auto* table = guide->findChild<QTableView*>(QStringLiteral("GuideTable"));
    auto* model = static_cast<GuideTableModel*>(table->model());
    auto* schedule = guide->findChild<QTreeWidget*>(QStringLiteral("GuideSchedule"));
    const GuideBouquet bouquet{QStringLiteral("Alle 500"),
                               QStringLiteral("1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.50.tv\" ORDER BY bouquet")};

    Figures channels, nowNext, day;
    int events = 0;
    for (int round = 0; round < kRounds; ++round) {
        inet1.arrivedNs.clear();
        guide->showBouquet(bouquet);
        channels.ms.push_back(untilPainted(inet1, "getservices", [&] { return model->rowCount() > kChannels; }, table->viewport()));
        nowNext.ms.push_back(untilPainted(inet1, "epgnownext", [&] { return model->earliestEnd().has_value(); }, table->viewport()));
        // The schedule of another channel, asked for alone once the table is in.
        QTest::qWait(200);
        inet1.arrivedNs.clear();
        table->setCurrentIndex(model->index(2 + round, 0));
        day.ms.push_back(untilPainted(inet1, "epgservice", [&] { return schedule->topLevelItemCount() > 0; }, schedule->viewport()));
        events = schedule->topLevelItemCount();
    }
    std::printf("Guide window, bouquet of %d channels (%d rows with section rows), on loopback:\n", kChannels, model->rowCount());
    channels.print("channel list reply to table painted");
    nowNext.print("now/next reply to table painted");
    char what[80];
    std::snprintf(what, sizeof what, "schedule reply (%d events) to list painted", events);
    day.print(what);
    std::printf("peak memory with the window open: %.1f MB\n", bench::peakMemoryMb());
    delete guide;
    return 0;
}
