// SPDX-License-Identifier: GPL-2.0-or-later
// The guide window against a simulated Enigma2 receiver whose guide follows the window's
// virtual clock: what each key asks the box, what the table shows, and what it remembers.

#include "tests/app/ReceiverWindowFixture.h"

#include "app/GuideTableModel.h"
#include "app/GuideWindow.h"
#include "sim/Enigma2Flavour.h"

#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableView>
#include <QTreeWidget>
#include <QUrl>
#include <QWindow>
#include <atomic>

using namespace brisklet;
using namespace brisklet::test;

namespace {

const QString kAlpenblickHd = QStringLiteral("1:0:1:6DCA:44D:1:C00000:0:0:0:");
const QString kNordseeEins = QStringLiteral("1:0:1:6D66:437:1:C00000:0:0:0:");
const QString kFavourites = QStringLiteral("1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.33fc5.tv\" ORDER BY bouquet");

std::string encoded(const QString& text)
{
    return QUrl::toPercentEncoding(text).toStdString();
}

class GuideWindowTest : public ReceiverWindowFixture {
protected:
    void SetUp() override
    {
        ReceiverWindowFixture::SetUp();
        QLocale::setDefault(QLocale::c());
        startSimulator(sim::Dialect::Enigma2, sim::Enigma2Flavour::OpenWebif);
    }

    void startSimulator(sim::Dialect dialect, sim::Enigma2Flavour flavour)
    {
        syncReceiverClock();
        simulator = std::make_unique<sim::Simulator>(sim::SimulatorOptions{
            .dialect = dialect, .flavour = flavour, .clock = [this] { return receiverNow.load(); }});
        clock.onSleep = [this] { syncReceiverClock(); };
    }
    // The receiver's clock is the window's: their guide and their time agree.
    void syncReceiverClock() { receiverNow = clock.now().toSecsSinceEpoch() - receiverLag; }

    // The main window with its bouquets listed and `bouquet` selected in List1.
    void openWithBouquet(const QString& bouquet)
    {
        openWindow();
        click(controls().command9);
        const QList<QListWidgetItem*> found = controls().list1->findItems(bouquet, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << bouquet.toStdString();
        controls().list1->setCurrentItem(found.first());
        simulator->clearRequestLog();
    }

    void pressCtrlG()
    {
        window->activateWindow();
        window->windowHandle()->requestActivate();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == window->windowHandle(); }, 5000));
        QTest::keyClick(window.get(), Qt::Key_G, Qt::ControlModifier);
    }

    GuideWindow* guide() const { return window->findChild<GuideWindow*>(QStringLiteral("Guide")); }
    QTableView* table() const { return guide()->findChild<QTableView*>(QStringLiteral("GuideTable")); }
    GuideTableModel* model() const { return static_cast<GuideTableModel*>(table()->model()); }
    QTreeWidget* schedule() const { return guide()->findChild<QTreeWidget*>(QStringLiteral("GuideSchedule")); }
    QTreeWidget* hits() const { return guide()->findChild<QTreeWidget*>(QStringLiteral("GuideSearchHits")); }
    QString status() const { return guide()->findChild<QLabel*>(QStringLiteral("GuideStatus"))->text(); }
    QString cell(int row, int column) const { return model()->index(row, column).data().toString(); }

    // Ctrl+G, then the wait until the table shows what is on and the schedule is in.
    void openGuide()
    {
        pressCtrlG();
        ASSERT_TRUE(QTest::qWaitFor([&] { return guide() && guide()->isVisible(); }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return model()->earliestEnd().has_value() && schedule()->topLevelItemCount() > 0; },
                                    5000));
        ASSERT_TRUE(QTest::qWaitForWindowActive(guide()));
    }

    bool asked(const std::string& request) const
    {
        const std::vector<std::string> log = simulator->requestLog();
        return std::any_of(log.begin(), log.end(), [&](const std::string& line) { return line.rfind("GET " + request + " ", 0) == 0; });
    }
    bool waitAsked(const std::string& request) const
    {
        return QTest::qWaitFor([&] { return asked(request); }, 5000);
    }

    std::atomic<long long> receiverNow{0};
    qint64 receiverLag = 0; // seconds the receiver's clock is behind the window's
};

TEST_F(GuideWindowTest, CtrlGOpensTheChosenBouquetWithItsChannelsNowNextAndTheFirstSchedule)
{
    openWithBouquet(QStringLiteral("Favourites"));
    openGuide();

    EXPECT_EQ(guide()->windowTitle(), QStringLiteral("Guide – Favourites"));
    EXPECT_TRUE(asked("/web/getservices?sRef=" + encoded(kFavourites)));
    EXPECT_TRUE(asked("/web/epgnownext?bRef=" + encoded(kFavourites)));
    EXPECT_TRUE(asked("/web/epgservice?sRef=" + encoded(kAlpenblickHd)));
    // The bouquet's order, its hidden entry left out; a channel without guide data says so.
    QStringList channels;
    for (int row = 0; row < model()->rowCount(); ++row)
        channels.append(cell(row, GuideTableModel::ChannelColumn));
    EXPECT_EQ(channels, QStringList({QStringLiteral("Alpenblick HD"), QStringLiteral("Nordsee Eins"), QStringLiteral("Kanal Sieben"),
                                     QStringLiteral("Sport Arena"), QStringLiteral("Testbild")}));
    EXPECT_EQ(cell(4, GuideTableModel::NowTitleColumn), QStringLiteral("No EPG"));
    EXPECT_FALSE(cell(0, GuideTableModel::NowTitleColumn).isEmpty());
    EXPECT_FALSE(cell(0, GuideTableModel::NextTitleColumn).isEmpty());
    EXPECT_TRUE(model()->index(0, GuideTableModel::ProgressColumn).data(GuideTableModel::kProgressRole).isValid());
    // Keyboard first: the table has the focus, on the first channel (nothing was zapped yet).
    EXPECT_EQ(QApplication::focusWidget(), table());
    EXPECT_EQ(table()->currentIndex().row(), 0);
    EXPECT_TRUE(guide()->findChild<QPlainTextEdit*>(QStringLiteral("GuideDescription"))->toPlainText().contains(
        QStringLiteral("Mit Anna & Ben.\nRegie: Jörg <Weiß>")));

    // A second Ctrl+G brings the one window back on the bouquet now chosen.
    controls().list1->setCurrentRow(1);
    pressCtrlG();
    ASSERT_TRUE(QTest::qWaitFor([&] { return guide()->windowTitle() == QStringLiteral("Guide – Regional"); }, 5000))
        << guide()->windowTitle().toStdString();
    EXPECT_EQ(window->findChildren<GuideWindow*>().size(), 1);
}

TEST_F(GuideWindowTest, MarkersAreSectionRowsAndTheBoxsHiddenEntriesStayOut)
{
    startSimulator(sim::Dialect::Enigma2, sim::Enigma2Flavour::WebIf2011); // lists hidden entries, has no epgnownext
    openWithBouquet(QStringLiteral("Überall & Mehr"));
    openGuide();

    EXPECT_TRUE(asked("/web/epgnow?bRef=" + encoded(QStringLiteral(
                          "1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.33fc8.tv\" ORDER BY bouquet"))));
    QStringList channels;
    for (int row = 0; row < model()->rowCount(); ++row)
        channels.append(cell(row, GuideTableModel::ChannelColumn));
    EXPECT_EQ(channels, QStringList({QStringLiteral("Kino & Mehr"), QStringLiteral("Sat Plus Gold"), QStringLiteral("Sat Plus"),
                                     QStringLiteral("Sat Plus Alternativ"), QStringLiteral("Filmpalast Österreich"),
                                     QStringLiteral("Radio & Netz"), QStringLiteral("Fröhlich & Frei Radio"),
                                     QStringLiteral("Stadtkino Live")}));
    for (const int section : {0, 5}) {
        EXPECT_FALSE(model()->flags(model()->index(section, 0)) & Qt::ItemIsSelectable);
        EXPECT_EQ(table()->columnSpan(section, 0), static_cast<int>(GuideTableModel::ColumnCount));
        EXPECT_TRUE(cell(section, GuideTableModel::NowTitleColumn).isEmpty());
    }
    EXPECT_EQ(table()->currentIndex().row(), 1); // the first channel, not the heading
    EXPECT_EQ(cell(3, GuideTableModel::NowTitleColumn), QStringLiteral("No EPG")); // a group has none of its own
}

TEST_F(GuideWindowTest, EachKeySendsItsRequest)
{
    openWithBouquet(QStringLiteral("Favourites"));
    openGuide();

    // Down selects the next channel and asks its schedule; Return zaps to it.
    QTest::keyClick(table(), Qt::Key_Down);
    EXPECT_TRUE(waitAsked("/web/epgservice?sRef=" + encoded(kNordseeEins)));
    QTest::keyClick(table(), Qt::Key_Return);
    EXPECT_TRUE(waitAsked("/web/zap?sRef=" + encoded(kNordseeEins)));

    // Ctrl+R on a channel row records its running event; once more, the box refuses.
    ASSERT_TRUE(QTest::qWaitFor([&] { return schedule()->topLevelItemCount() > 1; }, 5000));
    const std::optional<Event> running = model()->nowAt(1);
    ASSERT_TRUE(running);
    QTest::keyClick(table(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(waitAsked("/web/timeraddbyeventid?sRef=" + encoded(kNordseeEins) + "&eventid=" + running->id.toStdString()));
    const QString added = QStringLiteral("Timer added: %1, %2 %3")
                              .arg(running->title, QLocale::c().toString(QDateTime::fromSecsSinceEpoch(*running->start).date(), QStringLiteral("ddd")),
                                   eventTimeSpan(*running));
    EXPECT_TRUE(QTest::qWaitFor([&] { return status() == added; }, 5000)) << status().toStdString();
    QTest::keyClick(table(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return status() == QStringLiteral("Conflicting Timer(s) detected! ") + running->title; }, 5000))
        << status().toStdString();

    // Ctrl+R in the schedule records the event chosen there.
    schedule()->setFocus();
    QTest::keyClick(schedule(), Qt::Key_Down);
    const int chosen = schedule()->currentItem()->data(0, Qt::UserRole).toInt();
    ASSERT_EQ(chosen, 1);
    simulator->clearRequestLog();
    QTest::keyClick(schedule(), Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return status().startsWith(QStringLiteral("Timer added: ")); }, 5000)) << status().toStdString();
    const std::vector<sim::Timer> timers = simulator->state().timers();
    ASSERT_EQ(timers.size(), 2u);
    EXPECT_EQ(timers.back().begin, *running->start + *running->duration); // the event after the running one

    // Ctrl+F, a title, Return: the hits in place of the schedule; Escape brings the schedule back.
    QTest::keyClick(guide(), Qt::Key_F, Qt::ControlModifier);
    auto* field = guide()->findChild<QLineEdit*>(QStringLiteral("GuideSearch"));
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(field, QStringLiteral("Tom & J"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(waitAsked("/web/epgsearch?search=Tom%20%26%20J"));
    auto* lists = guide()->findChild<QStackedWidget*>();
    EXPECT_EQ(lists->currentWidget(), hits());
    ASSERT_TRUE(QTest::qWaitFor([&] { return hits()->topLevelItemCount() > 0; }, 5000));
    EXPECT_EQ(hits()->topLevelItem(0)->text(3), QStringLiteral("Tom & Jerry"));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(lists->currentWidget(), schedule());
    EXPECT_TRUE(guide()->isVisible());

    // F5 asks again what is on; Escape outside the field closes the window.
    simulator->clearRequestLog();
    QTest::keyClick(table(), Qt::Key_F5);
    EXPECT_TRUE(waitAsked("/web/epgnownext?bRef=" + encoded(kFavourites)));
    QTest::keyClick(table(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return guide() == nullptr; }, 5000));
}

TEST_F(GuideWindowTest, TheTableAsksAgainWhenTheEarliestRunningEventEnds)
{
    openWithBouquet(QStringLiteral("Favourites"));
    openGuide();
    const qint64 end = *model()->earliestEnd();
    int endingRow = -1;
    for (int row = 0; row < model()->rowCount() && endingRow < 0; ++row)
        if (const std::optional<Event> now = model()->nowAt(row); now && *now->start + *now->duration == end)
            endingRow = row;
    const QString nextTitle = cell(endingRow, GuideTableModel::NextTitleColumn);
    simulator->clearRequestLog();

    clock.advance(std::chrono::seconds(end - clock.now().toSecsSinceEpoch() - 2));
    syncReceiverClock();
    QCoreApplication::processEvents();
    EXPECT_FALSE(asked("/web/epgnownext?bRef=" + encoded(kFavourites))); // not before the end
    ASSERT_TRUE(clock.runNextTimer());
    EXPECT_TRUE(waitAsked("/web/epgnownext?bRef=" + encoded(kFavourites)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return cell(endingRow, GuideTableModel::NowTitleColumn) == nextTitle; }, 5000));
    EXPECT_GT(*model()->earliestEnd(), end);
}

// A box whose guide lags the window's clock lists events that have ended: the table asks again a
// minute later, rather than at once and over and over.
TEST_F(GuideWindowTest, EventsThatEndedAlreadyAreAskedAboutAgainAMinuteLater)
{
    receiverLag = 3 * 3600;
    syncReceiverClock();
    openWithBouquet(QStringLiteral("Favourites"));
    openGuide();
    ASSERT_LT(*model()->earliestEnd(), clock.now().toSecsSinceEpoch());
    simulator->clearRequestLog();
    const qint64 before = clock.sleptMs;
    ASSERT_TRUE(clock.runNextTimer());
    EXPECT_TRUE(waitAsked("/web/epgnownext?bRef=" + encoded(kFavourites)));
    EXPECT_GE(clock.sleptMs - before, 60'000);
    EXPECT_LE(clock.sleptMs - before, 61'000);
}

TEST_F(GuideWindowTest, ASupersededScheduleRequestIsAbandoned)
{
    openWithBouquet(QStringLiteral("Favourites"));
    openGuide();
    simulator->stallPath("/web/epgservice");
    QTest::keyClick(table(), Qt::Key_Down); // Nordsee Eins
    ASSERT_TRUE(QTest::qWaitFor([&] { return schedule()->topLevelItemCount() == 0; }, 1000));
    QTest::qWait(200);
    QTest::keyClick(table(), Qt::Key_Down); // Kanal Sieben
    QTest::qWait(200);
    simulator->releaseStalls();
    ASSERT_TRUE(QTest::qWaitFor([&] { return schedule()->topLevelItemCount() > 0; }, 5000));
    QTest::qWait(300); // time for a late reply of the first request to arrive, were it still heard
    auto* description = guide()->findChild<QPlainTextEdit*>(QStringLiteral("GuideDescription"));
    EXPECT_TRUE(description->toPlainText().contains(QStringLiteral("auf Kanal Sieben"))) << description->toPlainText().toStdString();
    EXPECT_TRUE(asked("/web/epgservice?sRef=" + encoded(kNordseeEins))); // it was sent, and then dropped
}

// "Guide" in List2's context menu: the bouquet whose channels List2 shows, with that channel
// chosen, even once List1 has no selection any more.
TEST_F(GuideWindowTest, TheChannelListsContextMenuOpensTheShownBouquetOnThatChannel)
{
    openWithBouquet(QStringLiteral("Regional"));
    QListWidget* list2 = controls().list2;
    // What a double-click on the bouquet does: List2 filled while List1 selects it.
    list2->addItem(QStringLiteral("Nordsee Eins"));
    list2->item(0)->setData(kReferenceRole, kNordseeEins);
    controls().list1->clearSelection();
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Guide"));
        menu->setActiveAction(menu->actions().first());
        QTest::keyClick(menu, Qt::Key_Return);
    });
    Q_EMIT list2->customContextMenuRequested(list2->visualItemRect(list2->item(0)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return guide() && model()->rowCount() > 0; }, 5000));
    EXPECT_EQ(guide()->windowTitle(), QStringLiteral("Guide – Regional"));
    EXPECT_EQ(table()->currentIndex().data(GuideTableModel::kServiceReferenceRole).toString(), kNordseeEins);
}

TEST_F(GuideWindowTest, WithoutABouquetOrOnEnigma1TheStatusBarSaysWhy)
{
    openWindow();
    pressCtrlG();
    EXPECT_TRUE(QTest::qWaitFor([&] { return controls().statusBar1->currentMessage() == QStringLiteral("Choose a bouquet first"); }, 5000))
        << controls().statusBar1->currentMessage().toStdString();
    EXPECT_EQ(guide(), nullptr);

    window.reset();
    startSimulator(sim::Dialect::Enigma1, sim::Enigma2Flavour::OpenWebif);
    openWithBouquet(QStringLiteral("Favourites"));
    pressCtrlG();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return controls().statusBar1->currentMessage() == QStringLiteral("This receiver offers no guide for a whole bouquet"); },
        5000))
        << controls().statusBar1->currentMessage().toStdString();
    EXPECT_EQ(guide(), nullptr);
}

TEST_F(GuideWindowTest, ABouquetRestoredFromTheCacheIsFoundByNameAndTheLayoutIsRemembered)
{
    openWindow();
    controls().list1->addItem(QStringLiteral("Favourites")); // as the cache file restores it: a name only
    controls().list1->setCurrentRow(0);
    openGuide();
    EXPECT_TRUE(asked("/web/getservices"));
    EXPECT_TRUE(asked("/web/epgnownext?bRef=" + encoded(kFavourites)));

    guide()->resize(700, 480);
    auto* splitter = guide()->findChild<QSplitter*>(QStringLiteral("GuideSplitter"));
    splitter->setSizes({250, 150});
    const QList<int> sizes = splitter->sizes();
    QTest::keyClick(table(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return guide() == nullptr; }, 5000));
    EXPECT_EQ(registry.read(kSettingsKey + QStringLiteral("guideSize")), QStringLiteral("700x480"));
    EXPECT_EQ(registry.read(kSettingsKey + QStringLiteral("guideSplit")),
              QStringLiteral("%1,%2").arg(sizes[0]).arg(sizes[1]));

    openGuide();
    EXPECT_EQ(guide()->size(), QSize(700, 480));
    EXPECT_EQ(guide()->findChild<QSplitter*>(QStringLiteral("GuideSplitter"))->sizes(), sizes);
}

} // namespace
