// SPDX-License-Identifier: GPL-2.0-or-later
// Every button of the window against a simulated Enigma2 receiver: the same lists, guide text,
// warning and player starts as on Enigma1, through the receiver's /web/ interface.

#include "tests/app/ReceiverWindowFixture.h"

#include "settings/BouquetCache.h"
#include "sim/Enigma2Flavour.h"

#include "stream/PlayerLauncher.h"
#include "tests/support/WindowSettle.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <sys/stat.h>

using namespace brisklet;
using namespace brisklet::test;

namespace {

// A test's name for the kind of box: its flavour's name in letters, digits and underscores.
std::string flavourTestName(const ::testing::TestParamInfo<sim::Enigma2Flavour>& info)
{
    std::string name = sim::shapeOf(info.param).name;
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

const QString kPlayer = QStringLiteral("\"/usr/bin/vlc\" --started-from-file");
const std::string kAlpenblickHd = "1:0:1:6DCA:44D:1:C00000:0:0:0:";

QStringList itemsOf(const QListWidget* list)
{
    QStringList items;
    for (int row = 0; row < list->count(); ++row)
        items.append(list->item(row)->text());
    return items;
}

// As a user does it: a click selects, the second click arrives as the double-click.
void doubleClickItem(QListWidget* list, const QString& text)
{
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty()) << text.toStdString();
    list->scrollToItem(found.first());
    const QPoint at = list->visualItemRect(found.first()).center();
    QWidget* area = list->viewport();
    QTest::mousePress(area, Qt::LeftButton, {}, at);
    QTest::mouseRelease(area, Qt::LeftButton, {}, at);
    QTest::mouseDClick(area, Qt::LeftButton, {}, at);
    QTest::mouseRelease(area, Qt::LeftButton, {}, at);
    settle(list);
}

class Enigma2Window : public ReceiverWindowFixture {
protected:
    void SetUp() override
    {
        ReceiverWindowFixture::SetUp();
        simulator = std::make_unique<sim::Simulator>(sim::SimulatorOptions{
            .auth = auth, .dialect = sim::Dialect::Enigma2, .protection = protection});
        registry.write(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Applications\\vlc.exe\\shell\\Play\\command\\"),
                       kPlayer + QStringLiteral(" \"%1\""));
    }

    MainWindow& openEnigma2Window()
    {
        Services wired = services();
        wired.playerPlaylistFolder = dir_.filePath(QStringLiteral("playlist"));
        window = std::make_unique<MainWindow>(wired);
        controls().text1->setText(QStringLiteral("127.0.0.1"));
        controls().text7->setText(QString::number(simulator->httpPort()));
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return *window;
    }

    // Ends the monitor once its waits have passed `seconds` of virtual time, doing `meanwhile` at 15 s.
    void streamFor(double seconds, std::function<void()> meanwhile = {})
    {
        clock.onSleep = [this, seconds, meanwhile]() mutable {
            if (meanwhile && clock.sleptMs >= 15'000)
                std::exchange(meanwhile, nullptr)();
            if (clock.sleptMs >= seconds * 1000)
                window->endStreamMonitors();
        };
        click(controls().command1);
    }

    std::optional<sim::BasicAuth> auth;
    bool protection = false;
};

// The same window against each kind of box in use.
class Enigma2FlavourWindow : public Enigma2Window, public ::testing::WithParamInterface<sim::Enigma2Flavour> {
protected:
    void SetUp() override
    {
        Enigma2Window::SetUp();
        simulator = std::make_unique<sim::Simulator>(
            sim::SimulatorOptions{.streamPort = 0, .dialect = sim::Dialect::Enigma2, .flavour = GetParam()});
    }
};

class ProtectedEnigma2Window : public Enigma2Window {
protected:
    void SetUp() override
    {
        protection = true;
        Enigma2Window::SetUp();
    }
};

class Enigma2WindowWithStreamCredentials : public Enigma2Window {
protected:
    void SetUp() override
    {
        auth = sim::BasicAuth{"root", "p#ss@w:rd"};
        Enigma2Window::SetUp();
    }
};

} // namespace

TEST_F(Enigma2Window, FillChannelListThenBouquetAndChannelDoubleClicksListAndZap)
{
    openEnigma2Window();

    click(controls().command9);
    EXPECT_EQ(itemsOf(controls().list1), (QStringList{"Favourites", "Regional", "Sport & Music", QStringLiteral("Überall & Mehr")}));
    doubleClickItem(controls().list1, QStringLiteral("Favourites"));
    // The hidden entry is left out, the emphasis characters dropped.
    EXPECT_EQ(itemsOf(controls().list2),
              (QStringList{"Alpenblick HD", "Nordsee Eins", "Kanal Sieben", "Sport Arena", "Testbild"}));
    doubleClickItem(controls().list1, QStringLiteral("Regional"));
    EXPECT_EQ(itemsOf(controls().list2), (QStringList{"-- Norden --", "Nordsee Eins", "Nordsee Eins Regional", "-- Sueden --",
                                                      "Alpenblick HD", "Alpenblick", "Radio Stadtfunk TV"}));
    simulator->clearRequestLog();

    doubleClickItem(controls().list2, QStringLiteral("-- Sueden --")); // a marker zaps nowhere
    doubleClickItem(controls().list2, QStringLiteral("Nordsee Eins Regional"));

    EXPECT_EQ(simulator->state().currentChannel()->name, "Nordsee Eins Regional");
    const QString guide = controls().text3->toPlainText();
    EXPECT_TRUE(guide.startsWith(QStringLiteral("Nordsee Eins Regional\n"))) << guide.toStdString();
    EXPECT_TRUE(guide.endsWith(QStringLiteral(" Regionales"))) << guide.toStdString();
    const std::vector<std::string> asked = requests();
    EXPECT_EQ(std::count(asked.begin(), asked.end(),
                         std::string("GET /web/zap?sRef=1%3A0%3A1%3A6D67%3A437%3A1%3AC00000%3A0%3A0%3A0%3A -> 200")),
              1);
    EXPECT_EQ(std::count_if(asked.begin(), asked.end(), [](const std::string& line) { return line.find("/web/zap") != std::string::npos; }), 1);
    EXPECT_EQ(controls().statusBar1->currentMessage().contains(QLatin1String("failed")), false);
}

TEST_F(Enigma2Window, CachedBouquetIsLookedUpAgainByItsText)
{
    const QString path = drive.localPath(kBouquetCacheFile);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Sport & Music\r\nGone\r\n");
    file.close();
    openEnigma2Window();

    doubleClickItem(controls().list1, QStringLiteral("Sport & Music"));

    EXPECT_EQ(itemsOf(controls().list2),
              (QStringList{"Sport Arena", "Sport Arena 2", "Klassik Kanal", "Euro News Channel", "Kinderkanal Mix"}));
    EXPECT_EQ(requests(), (std::vector<std::string>{
                              "GET /web/getservices -> 200",
                              "GET /web/getservices?sRef=1%3A7%3A1%3A0%3A0%3A0%3A0%3A0%3A0%3A0%3AFROM%20BOUQUET%20%22"
                              "userbouquet.33fc7.tv%22%20ORDER%20BY%20bouquet -> 200",
                          }));
}

TEST_F(Enigma2Window, StandbyWakeupAndTheGuideWithItsStandbyWarning)
{
    openEnigma2Window();

    click(controls().command8);
    EXPECT_TRUE(simulator->state().inStandby());
    click(controls().command6);
    EXPECT_EQ(controls().text3->toPlainText(), QStringLiteral("-1\nNo EPG"));
    EXPECT_EQ(alerts.shown, QStringList{QStringLiteral("Your DB is most likely in standby-mode\r\nClick the Wakeup button")});

    click(controls().command4);
    EXPECT_FALSE(simulator->state().inStandby());
    click(controls().command6);
    EXPECT_TRUE(controls().text3->toPlainText().startsWith(QStringLiteral("Alpenblick HD\n"))) << controls().text3->toPlainText().toStdString();
    EXPECT_TRUE(controls().text3->toPlainText().contains(QStringLiteral(" Tagesschau\nThen: 20:30 Bergwetter")));
    EXPECT_EQ(alerts.shown.size(), 1);

    // A channel without guide data: its name and "No EPG", no warning.
    ASSERT_TRUE(simulator->state().zapTo("1:0:1:3332:3fb:1:c00000:0:0:0:"));
    click(controls().command6);
    EXPECT_EQ(controls().text3->toPlainText(), QStringLiteral("Testbild\nNo EPG"));
    EXPECT_EQ(alerts.shown.size(), 1);
}

TEST_F(Enigma2Window, StreamPlaysTheServiceOnPort8001AndFollowsAZap)
{
    openEnigma2Window();

    streamFor(40, [this] { simulator->state().zapTo("1:0:1:2b66:3f9:1:c00000:0:0:0:"); });

    EXPECT_EQ(processes.started, (QStringList{
        test::RecordingProcessStarter::stopLine(),
        kPlayer + QStringLiteral(" --no-qt-recentplay http://127.0.0.1:8001/1:0:1:6DCA:44D:1:C00000:0:0:0: --audio-track 0"),
        test::RecordingProcessStarter::stopLine(),
        kPlayer + QStringLiteral(" --no-qt-recentplay http://127.0.0.1:8001/1:0:1:2B66:3F9:1:C00000:0:0:0: --audio-track 0"),
    }));
    EXPECT_TRUE(controls().text3->toPlainText().startsWith(QStringLiteral("Kanal Sieben\n")));
    EXPECT_EQ(controls().statusBar1->currentMessage(), QString());
}

TEST_F(Enigma2Window, StreamInStandbyStartsNothingUntilTheReceiverWakes)
{
    simulator->state().setStandby(true);
    openEnigma2Window();

    streamFor(30, [this] { simulator->state().setStandby(false); });

    EXPECT_EQ(processes.started, (QStringList{
        test::RecordingProcessStarter::stopLine(),
        kPlayer + QStringLiteral(" --no-qt-recentplay http://127.0.0.1:8001/1:0:1:6DCA:44D:1:C00000:0:0:0: --audio-track 0"),
    }));
    EXPECT_TRUE(alerts.shown.isEmpty());
}

TEST_F(ProtectedEnigma2Window, EveryButtonWorksWithSessionAndPostRules)
{
    openEnigma2Window();

    click(controls().command8);
    EXPECT_TRUE(simulator->state().inStandby());
    click(controls().command4);
    EXPECT_FALSE(simulator->state().inStandby());
    click(controls().command9);
    doubleClickItem(controls().list1, QStringLiteral("Sport & Music"));
    doubleClickItem(controls().list2, QStringLiteral("Klassik Kanal"));
    EXPECT_EQ(simulator->state().currentChannel()->name, "Klassik Kanal");
    EXPECT_TRUE(controls().text3->toPlainText().startsWith(QStringLiteral("Klassik Kanal\n")));
    streamFor(5);
    EXPECT_EQ(processes.started.size(), 2);
    EXPECT_EQ(controls().statusBar1->currentMessage(), QString());
    const std::vector<std::string> asked = requests();
    EXPECT_EQ(std::count_if(asked.begin(), asked.end(), [](const std::string& line) { return line.rfind("POST ", 0) == 0; }), 3);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), std::string("GET /web/session -> 200")), 1);
}

TEST_F(Enigma2WindowWithStreamCredentials, PasswordReachesThePlayerInAPrivatePlaylistNotOnItsCommandLine)
{
    openEnigma2Window();
    controls().check3->setChecked(true);
    controls().text4->setText(QStringLiteral("root"));
    controls().text5->setText(QStringLiteral("p#ss@w:rd"));

    streamFor(5);

    ASSERT_EQ(processes.started.size(), 2);
    // The playlist goes to the player as its descriptor 3, from a file with no name in any folder.
    EXPECT_EQ(processes.started[1], kPlayer + QStringLiteral(" --no-qt-recentplay \"fd://3\" --audio-track 0"));
    EXPECT_FALSE(processes.started.join(QLatin1Char(' ')).contains(QLatin1String("ss@w")));
    ASSERT_EQ(processes.handedFiles.size(), 1u);
    EXPECT_EQ(processes.handedFiles[0], QByteArray("#EXTM3U\nhttp://root:p%23ss%40w%3Ard@127.0.0.1:8001/1:0:1:6DCA:44D:1:C00000:0:0:0:\n"));
    const QDir folder(dir_.filePath(QStringLiteral("playlist")));
    EXPECT_TRUE(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty())
        << folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).join(u' ').toStdString();
}

TEST_F(Enigma2Window, AnotherServiceWithTheSamePidsRestartsThePlayer)
{
    // The two Nordsee services share their PMT, video and PCR PIDs: only the reference differs.
    ASSERT_TRUE(simulator->state().zapTo("1:0:1:6d66:437:1:c00000:0:0:0:"));
    openEnigma2Window();

    streamFor(40, [this] { simulator->state().zapTo("1:0:1:6d67:437:1:c00000:0:0:0:"); });

    EXPECT_EQ(processes.started, (QStringList{
        test::RecordingProcessStarter::stopLine(),
        kPlayer + QStringLiteral(" --no-qt-recentplay http://127.0.0.1:8001/1:0:1:6D66:437:1:C00000:0:0:0: --audio-track 0"),
        test::RecordingProcessStarter::stopLine(),
        kPlayer + QStringLiteral(" --no-qt-recentplay http://127.0.0.1:8001/1:0:1:6D67:437:1:C00000:0:0:0: --audio-track 0"),
    }));
}

TEST_F(Enigma2Window, PreferredLanguagePicksTheAudioTrackTheReceiverLists)
{
    // German first; "Sport Arena 2" lists "MPEG (English)" before "MPEG (German)".
    for (const auto& [slot, row] : {std::pair{"lang0", "8"}, {"lang1", "0"}, {"lang2", "-1"}, {"lang3", "-1"}})
        registry.write(kSettingsKey + QLatin1String(slot), QLatin1String(row));
    ASSERT_TRUE(simulator->state().zapTo("1:0:1:1c2d:40f:1:c00000:0:0:0:"));
    openEnigma2Window();

    streamFor(5);

    ASSERT_EQ(processes.started.size(), 2);
    EXPECT_EQ(processes.started[1], kPlayer + QStringLiteral(" --no-qt-recentplay http://127.0.0.1:8001/1:0:1:1C2D:40F:1:C00000:0:0:0: --audio-track 1"));
}

// Every entry lists by its proper name and zaps exactly its own reference: a name that starts
// an earlier one ("Sat Plus" after "Sat Plus Gold"), an IPTV service, an alternatives group.
TEST_P(Enigma2FlavourWindow, EachItemZapsTheReferenceItWasListedWith)
{
    openEnigma2Window();
    click(controls().command9);
    doubleClickItem(controls().list1, QStringLiteral("Überall & Mehr"));
    EXPECT_EQ(itemsOf(controls().list2),
              (QStringList{"-- Kino & Mehr --", "Sat Plus Gold", "Sat Plus", "Sat Plus Alternativ", QStringLiteral("Filmpalast Österreich"),
                           "-- Radio & Netz --", QStringLiteral("Fröhlich & Frei Radio"), "Stadtkino Live"}));

    struct Zap {
        const char* item;
        const char* playsAfter;
        const char* referenceStart; // of the zap request's sRef
    };
    const Zap zaps[] = {
        {"Sat Plus", "Sat Plus", "1%3A0%3A1%3A5F11%3A"},
        {"Sat Plus Gold", "Sat Plus Gold", "1%3A0%3A1%3A5F10%3A"},
        {"Stadtkino Live", "Stadtkino Live", "4097%3A0%3A1%3A0%3A"},
        {"Sat Plus Alternativ", "Sat Plus", "1%3A134%3A1%3A"},
    };
    for (const Zap& zap : zaps) {
        SCOPED_TRACE(zap.item);
        simulator->clearRequestLog();
        doubleClickItem(controls().list2, QString::fromUtf8(zap.item));
        ASSERT_TRUE(simulator->state().currentChannel());
        EXPECT_EQ(simulator->state().currentChannel()->name, zap.playsAfter);
        const std::vector<std::string> asked = requests();
        const auto zapRequest = std::find_if(asked.begin(), asked.end(), [](const std::string& line) {
            return line.find("/web/zap") != std::string::npos;
        });
        ASSERT_NE(zapRequest, asked.end());
        EXPECT_NE(zapRequest->find(std::string("sRef=") + zap.referenceStart), std::string::npos) << *zapRequest;
        EXPECT_FALSE(controls().statusBar1->currentMessage().contains(QLatin1String("failed")))
            << controls().statusBar1->currentMessage().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Boxes, Enigma2FlavourWindow,
                         ::testing::Values(sim::Enigma2Flavour::OpenWebif, sim::Enigma2Flavour::OpenWebif12,
                                           sim::Enigma2Flavour::DreamOs, sim::Enigma2Flavour::WebIf2011),
                         flavourTestName);

namespace {

// A box of each kind that asks for root / tarnwick on every page.
class Enigma2FlavourWindowWithLogin : public Enigma2Window, public ::testing::WithParamInterface<sim::Enigma2Flavour> {
protected:
    void SetUp() override
    {
        Enigma2Window::SetUp();
        simulator = std::make_unique<sim::Simulator>(sim::SimulatorOptions{
            .auth = sim::BasicAuth{"root", "tarnwick"}, .dialect = sim::Dialect::Enigma2, .flavour = GetParam()});
    }
};

} // namespace

// Unticked, wrong password, right password: a refusal is said plainly, lists nothing and
// switches nothing; the right credentials list the bouquets, fill the guide and switch the power.
TEST_P(Enigma2FlavourWindowWithLogin, RefusalsAreSaidAndNothingOfTheirPagesIsListed)
{
    struct Case {
        const char* name;
        bool ticked;
        const char* password;
        QStringList bouquets;
        QString status;
    };
    const QString refused = QStringLiteral("The receiver at 127.0.0.1 refused the user name or password (HTTP 401)");
    const Case cases[] = {
        {"unticked", false, "tarnwick", {}, refused + QStringLiteral(": tick \"Http Authentication\" and enter them")},
        {"wrong_password", true, "wrong", {}, refused},
        {"right_password", true, "tarnwick", {"Favourites", "Regional", "Sport & Music", QStringLiteral("Überall & Mehr")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openEnigma2Window();
        controls().check3->setChecked(c.ticked);
        controls().text4->setText(QStringLiteral("root"));
        controls().text5->setText(QString::fromUtf8(c.password));

        click(controls().command9);
        EXPECT_EQ(itemsOf(controls().list1), c.bouquets);
        EXPECT_EQ(controls().statusBar1->currentMessage().startsWith(QStringLiteral("The receiver at")) ? controls().statusBar1->currentMessage()
                                                                                                     : QString(),
                  c.status);
        click(controls().command6);
        if (c.status.isEmpty())
            EXPECT_FALSE(controls().text3->toPlainText().isEmpty());
        else
            EXPECT_EQ(controls().statusBar1->currentMessage(), c.status);

        // Standby, then Wakeup: the box follows only when it took the credentials.
        click(controls().command8);
        EXPECT_EQ(simulator->state().inStandby(), c.status.isEmpty());
        if (!c.status.isEmpty()) {
            EXPECT_EQ(controls().statusBar1->currentMessage(), c.status);
        }
        click(controls().command4);
        EXPECT_FALSE(simulator->state().inStandby());
        if (!c.status.isEmpty()) {
            EXPECT_EQ(controls().statusBar1->currentMessage(), c.status);
        }
        window.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(Boxes, Enigma2FlavourWindowWithLogin,
                         ::testing::Values(sim::Enigma2Flavour::OpenWebif, sim::Enigma2Flavour::OpenWebif12,
                                           sim::Enigma2Flavour::DreamOs, sim::Enigma2Flavour::WebIf2011),
                         flavourTestName);
