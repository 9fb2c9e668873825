// SPDX-License-Identifier: GPL-2.0-or-later
// "Fill Channel List", the bouquet and channel double-clicks, driven by the mouse against a
// simulated receiver (or, where a reply must be written byte for byte, a scripted one).
#include "tests/app/ReceiverWindowFixture.h"

#include "platform/ListLimit.h"
#include "settings/BouquetCache.h"
#include "tests/support/WindowSettle.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <httplib.h>
#include <map>
#include <mutex>
#include <thread>

using namespace brisklet;
using namespace brisklet::test;

namespace {

// Entries of requests() read "GET target -> status". This is the bouquet list, asked by each "Fill
// Channel List" click and again before each bouquet double-click opens its channels.
const std::string kRootRequest = "GET /cgi-bin/getServices?ref=4097:7:0:6:0:0:0:0:0:0: -> 200";
// The channel list of the "Regional" bouquet, asked with the reference that the bouquet list gave
// for it.
const std::string kRegionalRequest =
    "GET /cgi-bin/getServices?ref=4097:7:0:33fc6:0:0:0:0:0:0:/var/tuxbox/config/enigma/userbouquet.33fc6.tv -> 200";
// Each channel double-click ends with this request, a marker line included.
const std::string kGuideRequest = "GET /cgi-bin/getcurrentepg -> 200";
// The simulator's bouquets, in the order list1 shows them.
const QStringList kBouquets{"Favourites", "Regional", "Sport & Music"};
// Marker lines show as "-- name --". "Nordsee Eins" begins a later name and "Alpenblick" lies
// inside an earlier one, which the zap cases below rely on.
const QStringList kRegionalChannels{"-- Norden --", "Nordsee Eins", "Nordsee Eins Regional", "-- Sueden --",
                                    "Alpenblick HD", "Alpenblick", "Radio Stadtfunk TV"};

// Notes, at each request through it, whether the busy pointer is showing.
class PointerWatchingClient final : public HttpClient {
public:
    // Keeps a reference only, so `inner` must outlive this client.
    explicit PointerWatchingClient(HttpClient& inner) : inner_(inner) {}
    QByteArray get(const QString& url, const std::optional<HttpCredentials>& credentials) override
    {
        // The top of the application's override cursor stack, or null when no override is set.
        const QCursor* pointer = QApplication::overrideCursor();
        // One entry per request, in order, so tests compare the whole sequence, e.g. {false, true}
        // for a bouquet double-click.
        busy.push_back(pointer != nullptr && pointer->shape() == Qt::WaitCursor);
        // Forwards unchanged, so a failure of the inner client reaches the window as before.
        return inner_.get(url, credentials);
    }
    std::vector<bool> busy;

private:
    HttpClient& inner_;
};

// A receiver whose replies a test writes byte for byte, by request target exactly as sent.
// Unknown targets get an empty 404; a target marked broken breaks off in mid-reply.
class ScriptedReceiver {
public:
    // Serves on a free loopback port from its own thread and returns only once the server listens.
    ScriptedReceiver()
    {
        // One handler for every GET target. It runs on the server thread, hence the lock around
        // all shared maps.
        server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            // Leaving this target out keeps the log equal to the getServices, zapTo and guide
            // targets that the tests compare.
            if (request.target != "/web/deviceinfo") // the one question of which interface it speaks
                log_.push_back(request.target);
            // Checked before the replies, so a target that has both a reply and a break still
            // breaks off.
            if (broken_.count(request.target)) {
                // The headers promise 100 bytes and the provider fails at once, so the client sees
                // the connection close in mid-reply.
                response.set_content_provider(100, "text/plain", [](size_t, size_t, httplib::DataSink&) { return false; });
                return;
            }
            const auto reply = replies_.find(request.target);
            // An unknown target gets a 404 with an empty body.
            if (reply == replies_.end()) {
                response.status = 404;
                return;
            }
            // The body is sent exactly as given, so "\r\n" line ends reach the window intact.
            response.set_content(reply->second, "text/plain");
        });
        // Port 0 is never used; the bound port is what pointAt() types into Text7.
        port_ = server_.bind_to_any_port("127.0.0.1");
        // listen_after_bind() blocks until stop(), so it gets a thread of its own.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Without this wait, a request sent right after construction could find nothing listening.
        while (!server_.is_running())
            std::this_thread::yield();
    }
    ~ScriptedReceiver()
    {
        // stop() ends listen_after_bind(); without it, join() would wait forever.
        server_.stop();
        thread_.join();
    }

    int port() const { return port_; }
    // A later call replaces the body for the same target. Targets match exactly, query included.
    void reply(const std::string& target, const std::string& body)
    {
        std::lock_guard lock(mutex_);
        replies_[target] = body;
    }
    // A broken target stays broken for the receiver's lifetime.
    void breakOff(const std::string& target)
    {
        std::lock_guard lock(mutex_);
        broken_[target] = true;
    }
    // Returns a copy made under the lock, since the server thread may still be appending.
    std::vector<std::string> log()
    {
        std::lock_guard lock(mutex_);
        return log_;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::map<std::string, std::string> replies_;
    std::map<std::string, bool> broken_;
    std::vector<std::string> log_;
};

// ScriptedReceiver logs bare targets, without the method and status that requests() entries carry.
const std::string kRootTarget = "/cgi-bin/getServices?ref=4097:7:0:6:0:0:0:0:0:0:";

// Texts in row order, empty items and trailing carriage returns kept.
QStringList itemsOf(const QListWidget* list)
{
    QStringList items;
    for (int row = 0; row < list->count(); ++row)
        items.append(list->item(row)->text());
    return items;
}

// As a user does it: the first click (press, release) selects, the second arrives as the
// double-click and its release.
void doubleClickAt(QListWidget* list, QPoint at)
{
    // Mouse events of a list go to its viewport, not to the QListWidget itself.
    QWidget* area = list->viewport();
    QTest::mousePress(area, Qt::LeftButton, {}, at);
    QTest::mouseRelease(area, Qt::LeftButton, {}, at);
    QTest::mouseDClick(area, Qt::LeftButton, {}, at);
    QTest::mouseRelease(area, Qt::LeftButton, {}, at);
    settle(list);
}

// Scrolls first, because the rectangle of a row outside the view lies outside the viewport and a
// click there hits nothing.
QPoint centreOfRow(QListWidget* list, int row)
{
    list->scrollToItem(list->item(row));
    return list->visualItemRect(list->item(row)).center();
}

void doubleClickRow(QListWidget* list, int row)
{
    doubleClickAt(list, centreOfRow(list, row));
}

// The first item with exactly this text.
void doubleClickItem(QListWidget* list, const QString& text)
{
    // The match is exact and case sensitive, so "Regional" does not find "Regional\r". A failed
    // ASSERT returns from this helper only, and the test goes on.
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty()) << text.toStdString();
    doubleClickRow(list, list->row(found.first()));
}

QPoint belowTheItems(QListWidget* list)
{
    // Three pixels above the bottom of the viewport. The check holds only while the list has fewer
    // rows than fit.
    const QPoint at(list->viewport()->width() / 2, list->viewport()->height() - 3);
    EXPECT_EQ(list->itemAt(at), nullptr) << "the list is too full to have space below its items";
    return at;
}

class ChannelHandlers : public ReceiverWindowFixture {
protected:
    // The fixture's window, with Inet1 watched for the busy pointer.
    MainWindow& openWindow()
    {
        // Builds the window itself so that Inet1 requests pass through watchedInet1. Text1 and
        // Text7 then point at the simulator.
        window = std::make_unique<MainWindow>(
            Services{registry, drive, clock, processes, watchedInet1, inet2, alerts, [] {}});
        controls().text1->setText(QStringLiteral("127.0.0.1"));
        controls().text7->setText(QString::number(simulator->httpPort()));
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return *window;
    }

    // The window with the "Regional" bouquet opened, and an empty request log.
    void openRegional()
    {
        // Leaves list1 holding kBouquets and list2 holding kRegionalChannels.
        openWindow();
        click(controls().command9);
        doubleClickItem(controls().list1, QStringLiteral("Regional"));
        ASSERT_EQ(itemsOf(controls().list2), kRegionalChannels);
        // Clearing both records lets each test see only the requests it causes.
        simulator->clearRequestLog();
        watchedInet1.busy.clear();
    }

    // The address stays 127.0.0.1. This must follow openWindow(), which types the simulator's port
    // into Text7.
    void pointAt(ScriptedReceiver& receiver) { controls().text7->setText(QString::number(receiver.port())); }

    // Null means the window popped every busy pointer it pushed.
    void expectPointerRestored() { EXPECT_EQ(QApplication::overrideCursor(), nullptr); }

    // Declared in the derived fixture, so the base's inet1 already exists when this wrapper takes
    // its reference.
    PointerWatchingClient watchedInet1{inet1};
};

TEST_F(ChannelHandlers, FillListsTheBouquetsOnceHoweverOftenAndLeavesTheChannelsAlone)
{
    openRegional();

    // Two more fills must still show three bouquets, not six, and must leave list2 as it was.
    click(controls().command9);
    click(controls().command9);

    EXPECT_EQ(itemsOf(controls().list1), kBouquets);
    EXPECT_EQ(itemsOf(controls().list2), kRegionalChannels);
    // One root request per click, each under the busy pointer.
    EXPECT_EQ(requests(), (std::vector<std::string>{kRootRequest, kRootRequest}));
    EXPECT_EQ(watchedInet1.busy, (std::vector<bool>{true, true}));
    expectPointerRestored();
}

TEST_F(ChannelHandlers, BouquetDoubleClickReplacesTheChannelsWithItsOwn)
{
    openWindow();
    click(controls().command9);
    simulator->clearRequestLog();
    watchedInet1.busy.clear();

    doubleClickItem(controls().list1, QStringLiteral("Regional"));
    EXPECT_EQ(itemsOf(controls().list2), kRegionalChannels);
    EXPECT_EQ(requests(), (std::vector<std::string>{kRootRequest, kRegionalRequest}));
    // The bouquet list is asked for before the busy pointer shows, its channels under it.
    EXPECT_EQ(watchedInet1.busy, (std::vector<bool>{false, true}));
    expectPointerRestored();

    // A second bouquet replaces list2 entirely and leaves list1 as it is.
    doubleClickItem(controls().list1, QStringLiteral("Sport & Music"));
    EXPECT_EQ(itemsOf(controls().list2),
              (QStringList{"Sport Arena", "Sport Arena 2", "Klassik Kanal", "Euro News Channel", "Kinderkanal Mix"}));
    EXPECT_EQ(itemsOf(controls().list1), kBouquets);
}

// One double-click of a Regional item. channelAfter is both the simulator's channel afterwards and
// the start of the guide text.
struct ZapCase {
    const char* name;
    const char* item;
    const char* zapRequest; // nullptr: none is sent
    const char* channelAfter;
};

// gtest prints the parameter by this name in failure messages instead of dumping its bytes.
void PrintTo(const ZapCase& c, std::ostream* out)
{
    *out << c.name;
}

class ChannelDoubleClick : public ChannelHandlers, public ::testing::WithParamInterface<ZapCase> {};

TEST_P(ChannelDoubleClick, ZapsTheFirstLineHoldingTheTextThenShowsTheGuide)
{
    const ZapCase& c = GetParam();
    openRegional();
    // The start channel is in no bouquet here, so a marker case, which zaps nothing, leaves it
    // playing and shows its guide.
    ASSERT_TRUE(simulator->state().zapTo("1:0:1:2b66:3f9:1:c00000:0:0:0:")); // Kanal Sieben, in no bouquet here

    doubleClickItem(controls().list2, QString::fromUtf8(c.item));

    std::vector<std::string> expected{kGuideRequest};
    // The zap, when there is one, comes before the guide request.
    if (c.zapRequest)
        expected.insert(expected.begin(), c.zapRequest);
    EXPECT_EQ(requests(), expected);
    ASSERT_TRUE(simulator->state().currentChannel());
    EXPECT_EQ(simulator->state().currentChannel()->name, c.channelAfter);
    EXPECT_TRUE(controls().text3->toPlainText().startsWith(QString::fromUtf8(c.channelAfter)))
        << controls().text3->toPlainText().toStdString();
    // Every request of a channel double-click is made under the busy pointer.
    EXPECT_EQ(watchedInet1.busy, std::vector<bool>(expected.size(), true));
    EXPECT_EQ(itemsOf(controls().list2), kRegionalChannels);
    expectPointerRestored();
}

const ZapCase kZapCases[] = {
    {"ReferenceSentWithItsClosingColon", "Nordsee Eins Regional",
     "GET /cgi-bin/zapTo?path=1:0:1:6d67:437:1:c00000:0:0:0: -> 204", "Nordsee Eins Regional"},
    {"NameThatBeginsALaterNameZapsItsOwnLine", "Nordsee Eins",
     "GET /cgi-bin/zapTo?path=1:0:1:6d66:437:1:c00000:0:0:0: -> 204", "Nordsee Eins"},
    // Each item zaps the reference of its own line, even where an earlier line holds its name.
    {"NameInsideAnEarlierLineZapsItsOwnLine", "Alpenblick",
     "GET /cgi-bin/zapTo?path=1:0:1:445c:453:1:c00000:0:0:0: -> 204", "Alpenblick"},
    {"MarkerZapsNowhereButShowsTheGuide", "-- Norden --", nullptr, "Kanal Sieben"},
};

// The case name becomes the test's name suffix, e.g.
// Regional/ChannelDoubleClick.MarkerZapsNowhereButShowsTheGuide/3.
INSTANTIATE_TEST_SUITE_P(Regional, ChannelDoubleClick, ::testing::ValuesIn(kZapCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The channel items keep their references whatever list was read since.
TEST_F(ChannelHandlers, ChannelDoubleClickAfterFillZapsTheItemsOwnReference)
{
    // The fill after opening reads the bouquet list again, yet the channel items still zap the
    // reference of their own line.
    openRegional();
    click(controls().command9);
    simulator->clearRequestLog();

    doubleClickItem(controls().list2, QStringLiteral("Nordsee Eins"));

    EXPECT_EQ(requests(), (std::vector<std::string>{"GET /cgi-bin/zapTo?path=1:0:1:6d66:437:1:c00000:0:0:0: -> 204", kGuideRequest}));
    EXPECT_EQ(simulator->state().currentChannel()->name, "Nordsee Eins");
    EXPECT_TRUE(controls().text3->toPlainText().startsWith(QStringLiteral("Nordsee Eins")));
}

TEST_F(ChannelHandlers, CachedBouquetsAreLookedUpAgainByTheirText)
{
    // What Exit wrote for the items "Regional", "Gone" and "Favourites\r": an item's own CR
    // comes back as the end of its line and an empty item.
    const QString path = drive.localPath(kBouquetCacheFile);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The last line's extra CR splits into the item "Favourites" and an empty item, as the next
    // check shows.
    file.write("Regional\r\nGone\r\nFavourites\r\r\n");
    file.close();
    openWindow();
    ASSERT_EQ(itemsOf(controls().list1), (QStringList{"Regional", "Gone", "Favourites", ""}));

    // The cached "Regional" is found by its text in a fresh bouquet list, then its channels are
    // read.
    doubleClickItem(controls().list1, QStringLiteral("Regional"));
    EXPECT_EQ(itemsOf(controls().list2), kRegionalChannels);
    EXPECT_EQ(requests(), (std::vector<std::string>{kRootRequest, kRegionalRequest}));

    // "Gone" and the empty item match no bouquet. Each costs one root request and changes neither
    // list.
    for (const QString& gone : {QStringLiteral("Gone"), QString()}) {
        simulator->clearRequestLog();
        doubleClickItem(controls().list1, gone);
        EXPECT_EQ(requests(), std::vector<std::string>{kRootRequest}) << gone.toStdString();
        EXPECT_EQ(itemsOf(controls().list1), (QStringList{"Regional", "Gone", "Favourites", ""}));
        EXPECT_EQ(itemsOf(controls().list2), kRegionalChannels);
    }
    expectPointerRestored();
}

TEST_F(ChannelHandlers, ReplyLongerThanAListFillsItToTheLimitAndSaysHowManyWereLeftOut)
{
    ScriptedReceiver receiver;
    std::string bouquets;
    // Five lines more than kMaxListItems, all with the same reference and name "B", so duplicates
    // count toward the limit.
    for (qsizetype i = 0; i < kMaxListItems + 5; ++i)
        bouquets += "4097:7:0:1:0:0:0:0:0:0:;B\n";
    receiver.reply(kRootTarget, bouquets);
    openWindow();
    // Set after openWindow(), which would otherwise overwrite Text7 with the simulator's port.
    pointAt(receiver);

    click(controls().command9);

    EXPECT_EQ(controls().list1->count(), kMaxListItems);
    EXPECT_TRUE(controls().statusBar1->currentMessage().contains(QStringLiteral("5 more were left out")))
        << controls().statusBar1->currentMessage().toStdString();
}

// A bouquet known by its name alone (from the cache file) opens the bouquet of exactly that
// name, even where a longer name starting with it comes first.
TEST_F(ChannelHandlers, CachedBouquetOfExactlyItsNameWinsOverALongerOne)
{
    ScriptedReceiver receiver;
    // "News Extra" comes first and starts with "News", so a prefix match would open reference a.
    receiver.reply(kRootTarget, "4097:7:0:a:0:0:0:0:0:0:;News Extra\n4097:7:0:b:0:0:0:0:0:0:;News\n");
    receiver.reply("/cgi-bin/getServices?ref=4097:7:0:b:0:0:0:0:0:0:", "1:0:1:b1:1:1:c00000:0:0:0:;Nachrichten;P;19.2E\n");
    const QString path = drive.localPath(kBouquetCacheFile);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("News\r\n");
    file.close();
    openWindow();
    pointAt(receiver);

    doubleClickItem(controls().list1, QStringLiteral("News"));

    EXPECT_EQ(itemsOf(controls().list2), QStringList{"Nachrichten"});
    // Root then b's channels, and nothing more, since no channel was zapped.
    EXPECT_EQ(receiver.log(), (std::vector<std::string>{kRootTarget, "/cgi-bin/getServices?ref=4097:7:0:b:0:0:0:0:0:0:"}));
}

TEST_F(ChannelHandlers, RepliesWithCarriageReturnsKeepThemInTheItemsAndStillWork)
{
    ScriptedReceiver receiver;
    // Each name ends with "\r" because the reply's line ends are CRLF.
    receiver.reply(kRootTarget, "4097:7:0:a:0:0:0:0:0:0:;Favourites\r\n4097:7:0:b:0:0:0:0:0:0:;Sport\r\n");
    receiver.reply("/cgi-bin/getServices?ref=4097:7:0:a:0:0:0:0:0:0:",
                   "1:64:0:0:0:0:0:0:0:0:;Norden\r\n1:0:1:a1:1:1:c00000:0:0:0:;Eins;P;19.2E\r\n");
    receiver.reply("/cgi-bin/getcurrentepg", "Eins: Abendschau");
    openWindow();
    pointAt(receiver);

    click(controls().command9);
    ASSERT_EQ(itemsOf(controls().list1), (QStringList{"Favourites\r", "Sport\r"}));
    doubleClickItem(controls().list1, QStringLiteral("Favourites\r"));
    // The marker keeps its CR inside the dashes. "Eins" has none, because the fields after the
    // name carry the CR.
    ASSERT_EQ(itemsOf(controls().list2), (QStringList{"-- Norden\r --", "Eins"}));
    doubleClickItem(controls().list2, QStringLiteral("Eins"));
    // The root list is asked twice, by the fill and by the bouquet double-click, before a's
    // channels, the zap and the guide.
    EXPECT_EQ(receiver.log(), (std::vector<std::string>{kRootTarget, kRootTarget,
                                                        "/cgi-bin/getServices?ref=4097:7:0:a:0:0:0:0:0:0:",
                                                        "/cgi-bin/zapTo?path=1:0:1:a1:1:1:c00000:0:0:0:",
                                                        "/cgi-bin/getcurrentepg"}));
    EXPECT_EQ(controls().text3->toPlainText(), QStringLiteral("Eins: Abendschau"));

    // The same item against another receiver opens the reference it was listed with.
    controls().text7->setText(QString::number(simulator->httpPort()));
    doubleClickItem(controls().list1, QStringLiteral("Favourites\r"));
    // Only the root request and one channel request reach the simulator.
    ASSERT_EQ(requests().size(), 2u);
    // rfind at 0 tests for a prefix. The trailing space ends the target, so this is a's reference
    // exactly, as listed by the scripted receiver.
    EXPECT_EQ(requests().at(1).rfind("GET /cgi-bin/getServices?ref=4097:7:0:a:0:0:0:0:0:0: ", 0), 0u) << requests().at(1);
}

TEST_F(ChannelHandlers, DuplicateNamesOpenAndZapTheirOwnLines)
{
    ScriptedReceiver receiver;
    // Two bouquets share a name, and so do two channels of b.
    receiver.reply(kRootTarget, "4097:7:0:a:0:0:0:0:0:0:;News\n4097:7:0:b:0:0:0:0:0:0:;News\n");
    receiver.reply("/cgi-bin/getServices?ref=4097:7:0:b:0:0:0:0:0:0:",
                   "1:0:1:a1:1:1:c00000:0:0:0:;Eins;P;19.2E\n1:0:1:a2:1:1:c00000:0:0:0:;Eins;Q;13.0E\n");
    receiver.reply("/cgi-bin/getcurrentepg", "guide");
    openWindow();
    pointAt(receiver);
    click(controls().command9);

    // Row 1 of each list must open b and zap a2, not the first line of the same name.
    doubleClickRow(controls().list1, 1);
    doubleClickRow(controls().list2, 1);

    EXPECT_EQ(receiver.log(), (std::vector<std::string>{kRootTarget, kRootTarget,
                                                        "/cgi-bin/getServices?ref=4097:7:0:b:0:0:0:0:0:0:",
                                                        "/cgi-bin/zapTo?path=1:0:1:a2:1:1:c00000:0:0:0:",
                                                        "/cgi-bin/getcurrentepg"}));
}

TEST_F(ChannelHandlers, FailedRequestsChangeNoListAndAreReported)
{
    openRegional();
    doubleClickItem(controls().list2, QStringLiteral("Nordsee Eins"));
    const QString guide = controls().text3->toPlainText();
    // Destroys the simulator, so every later request fails.
    simulator.reset(); // nothing answers any more

    click(controls().command9);
    EXPECT_TRUE(controls().statusBar1->currentMessage().contains(QStringLiteral("getServices")))
        << controls().statusBar1->currentMessage().toStdString();
    expectPointerRestored();

    // Fails at the root request; only the restored pointer is checked here.
    doubleClickItem(controls().list1, QStringLiteral("Favourites"));
    expectPointerRestored();

    doubleClickItem(controls().list2, QStringLiteral("Alpenblick HD"));
    EXPECT_TRUE(controls().statusBar1->currentMessage().contains(QStringLiteral("zapTo")))
        << controls().statusBar1->currentMessage().toStdString();
    expectPointerRestored();

    EXPECT_EQ(itemsOf(controls().list1), kBouquets);
    EXPECT_EQ(itemsOf(controls().list2), kRegionalChannels);
    // Neither list nor the guide changed through all three failures.
    EXPECT_EQ(controls().text3->toPlainText(), guide);
}

TEST_F(ChannelHandlers, ChannelListBreakingOffKeepsTheOldChannelsAndAZapBreakingOffEndsBeforeTheGuide)
{
    ScriptedReceiver receiver;
    receiver.reply(kRootTarget, "4097:7:0:a:0:0:0:0:0:0:;Favourites\n4097:7:0:b:0:0:0:0:0:0:;Sport\n");
    receiver.reply("/cgi-bin/getServices?ref=4097:7:0:a:0:0:0:0:0:0:", "1:0:1:a1:1:1:c00000:0:0:0:;Eins;P;19.2E\n");
    receiver.breakOff("/cgi-bin/getServices?ref=4097:7:0:b:0:0:0:0:0:0:");
    receiver.breakOff("/cgi-bin/zapTo?path=1:0:1:a1:1:1:c00000:0:0:0:");
    openWindow();
    pointAt(receiver);
    click(controls().command9);
    doubleClickItem(controls().list1, QStringLiteral("Favourites"));

    // b's channel list breaks off, so list2 keeps a's channel and the status bar names b's
    // reference.
    doubleClickItem(controls().list1, QStringLiteral("Sport"));
    EXPECT_EQ(itemsOf(controls().list2), QStringList{"Eins"});
    EXPECT_TRUE(controls().statusBar1->currentMessage().contains(QStringLiteral("4097:7:0:b:")));
    expectPointerRestored();

    // The channel kept from before still zaps its own reference; the zap breaks off, and no
    // guide request follows.
    doubleClickItem(controls().list2, QStringLiteral("Eins"));
    // Fill, Favourites (root and a), Sport (root and b), then the zap.
    EXPECT_EQ(receiver.log(), (std::vector<std::string>{kRootTarget, kRootTarget,
                                                        "/cgi-bin/getServices?ref=4097:7:0:a:0:0:0:0:0:0:", kRootTarget,
                                                        "/cgi-bin/getServices?ref=4097:7:0:b:0:0:0:0:0:0:",
                                                        "/cgi-bin/zapTo?path=1:0:1:a1:1:1:c00000:0:0:0:"}));
    // The broken zap is the last request, so no guide request followed it.
    EXPECT_EQ(receiver.log().back(), "/cgi-bin/zapTo?path=1:0:1:a1:1:1:c00000:0:0:0:");
    EXPECT_TRUE(controls().statusBar1->currentMessage().contains(QStringLiteral("zapTo")));
    expectPointerRestored();
}

TEST_F(ChannelHandlers, DoubleClickActsOnTheItemUnderThePointerOrTheSelection)
{
    openRegional();
    QListWidget* list2 = controls().list2;

    // The second click lands on another item than the first: the item under the pointer counts.
    QTest::mouseClick(list2->viewport(), Qt::LeftButton, {}, centreOfRow(list2, 1));
    // The double-click lands on row 2 without a press there first, and row 2 is what gets zapped.
    QTest::mouseDClick(list2->viewport(), Qt::LeftButton, {}, centreOfRow(list2, 2));
    settle(list2);
    EXPECT_EQ(simulator->state().currentChannel()->name, "Nordsee Eins Regional");

    // Empty space below the items: the selected item.
    QTest::mouseClick(list2->viewport(), Qt::LeftButton, {}, centreOfRow(list2, 1));
    simulator->clearRequestLog();
    doubleClickAt(list2, belowTheItems(list2));
    EXPECT_EQ(requests(), (std::vector<std::string>{"GET /cgi-bin/zapTo?path=1:0:1:6d66:437:1:c00000:0:0:0: -> 204",
                                                    kGuideRequest}));

    // A right-button double-click is no double-click of the list.
    simulator->clearRequestLog();
    // A double-click with the right button must send nothing.
    QTest::mouseDClick(list2->viewport(), Qt::RightButton, {}, centreOfRow(list2, 2));
    settle(list2);
    EXPECT_TRUE(requests().empty());
}

TEST_F(ChannelHandlers, DoubleClickWithNothingSelectedFindsNothing)
{
    openWindow();
    click(controls().command9);
    simulator->clearRequestLog();
    // Nothing is selected: only the root list is asked, and list2 stays empty.
    doubleClickAt(controls().list1, belowTheItems(controls().list1));
    EXPECT_EQ(requests(), std::vector<std::string>{kRootRequest});
    EXPECT_EQ(controls().list2->count(), 0);

    doubleClickItem(controls().list1, QStringLiteral("Regional"));
    QListWidget* list2 = controls().list2;
    // Keyboard focus marks a current item without selecting it.
    list2->setFocus(Qt::TabFocusReason);
    ASSERT_NE(list2->currentItem(), nullptr);
    ASSERT_TRUE(list2->selectedItems().isEmpty());
    simulator->clearRequestLog();
    doubleClickAt(list2, belowTheItems(list2));
    // Only the guide request is sent, as for a marker line.
    EXPECT_EQ(requests(), std::vector<std::string>{kGuideRequest});
}

TEST_F(ChannelHandlers, ReturnOrEnterOnASelectedItemDoesWhatADoubleClickDoes)
{
    openWindow();
    click(controls().command9);
    QListWidget* list1 = controls().list1;
    list1->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(list1->viewport(), Qt::LeftButton, {},
                      centreOfRow(list1, list1->row(list1->findItems(QStringLiteral("Regional"), Qt::MatchExactly).first())));
    // Return on the selected "Regional" opens its channels, as a double-click does.
    QTest::keyClick(list1, Qt::Key_Return);
    settle(list1);
    EXPECT_EQ(itemsOf(controls().list2), kRegionalChannels);

    QListWidget* list2 = controls().list2;
    list2->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(list2->viewport(), Qt::LeftButton, {}, centreOfRow(list2, 2));
    simulator->clearRequestLog();
    // Keypad Enter on row 2 zaps "Nordsee Eins Regional".
    QTest::keyClick(list2, Qt::Key_Enter, Qt::KeypadModifier);
    settle(list2);
    EXPECT_EQ(simulator->state().currentChannel()->name, "Nordsee Eins Regional");
    EXPECT_EQ(requests().size(), 2u); // the zap, then the guide

    // Other keys keep their list meaning: Down moves the selection and sends nothing.
    simulator->clearRequestLog();
    QTest::keyClick(list2, Qt::Key_Down);
    settle(list2);
    EXPECT_TRUE(requests().empty());
    // Down moved the current row from 2 to 3.
    EXPECT_EQ(list2->currentRow(), 3);
}

} // namespace
