// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/app/ReceiverWindowFixture.h"

#include "settings/ConnectionSettings.h"
#include "tests/support/WindowSettle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

using namespace brisklet;
using namespace brisklet::test;

namespace {

const QString kPlayer = QStringLiteral("\"/usr/bin/vlc\" --started-from-file");

class StreamHandlers : public ReceiverWindowFixture {
protected:
    void SetUp() override
    {
        ReceiverWindowFixture::SetUp();
        registry.write(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Applications\\vlc.exe\\shell\\Play\\command\\"),
                       kPlayer + QStringLiteral(" \"%1\""));
    }

    // Runs `action` once, the first time the monitor's waits pass `seconds` of virtual time.
    void at(double seconds, std::function<void()> action)
    {
        scripted_.push_back({static_cast<qint64>(seconds * 1000), std::move(action)});
        clock.onSleep = [this] {
            for (auto& [when, action] : scripted_) {
                if (action && clock.sleptMs >= when)
                    std::exchange(action, nullptr)();
            }
        };
    }
    // Clicks as the user would while the monitor waits: the click is handled by its event processing.
    void clickLater(QWidget* button)
    {
        QTimer::singleShot(0, button, [this, button] { click(button); });
    }

    std::vector<std::pair<qint64, std::function<void()>>> scripted_;
};

} // namespace

TEST_F(StreamHandlers, StreamStartsThePlayerAndFollowsAZapUntilEnded)
{
    openWindow();
    at(15, [this] { simulator->state().zapTo("1:0:1:2b66:3f9:1:c00000:0:0:0:"); });
    at(40, [this] { window->endStreamMonitors(); });

    click(controls().command1);

    EXPECT_EQ(processes.started, (QStringList{
        test::RecordingProcessStarter::stopLine(),
        kPlayer + QStringLiteral(" --no-qt-recentplay http://127.0.0.1:31339/0,0064,00ff,0100,0101,00ff --audio-track 0"),
        test::RecordingProcessStarter::stopLine(),
        kPlayer + QStringLiteral(" --no-qt-recentplay http://127.0.0.1:31339/0,0066,0300,0301,0302,0300 --audio-track 0"),
    }));
    EXPECT_TRUE(controls().text3->toPlainText().startsWith(QStringLiteral("Kanal Sieben")));
    EXPECT_EQ(controls().statusBar1->currentMessage(), QString());
}

// A channel double-clicked while streaming is followed at once: the new player starts seconds
// before the monitor's next ten-second look would have seen the zap.
TEST_F(StreamHandlers, ChannelDoubleClickedWhileStreamingIsFollowedAtOnce)
{
    openWindow();
    click(controls().command9);
    const auto doubleClickItem = [](QListWidget* list, const QString& text) {
        const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << text.toStdString();
        list->scrollToItem(found.first());
        const QPoint at = list->visualItemRect(found.first()).center();
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
        settle(list);
    };
    doubleClickItem(controls().list1, QStringLiteral("Favourites"));
    // The first start comes at 1.1 s, the cycle's looks at 11.2 s and 21.3 s.
    at(15, [&] { doubleClickItem(controls().list2, QStringLiteral("Kanal Sieben")); });
    at(19, [this] { window->endStreamMonitors(); });

    click(controls().command1);

    EXPECT_EQ(processes.started, (QStringList{
        test::RecordingProcessStarter::stopLine(),
        kPlayer + QStringLiteral(" --no-qt-recentplay http://127.0.0.1:31339/0,0064,00ff,0100,0101,00ff --audio-track 0"),
        test::RecordingProcessStarter::stopLine(),
        kPlayer + QStringLiteral(" --no-qt-recentplay http://127.0.0.1:31339/0,0066,0300,0301,0302,0300 --audio-track 0"),
    }));
}

TEST_F(StreamHandlers, TranscodeTickedAtTheStartAddsTheChainAndTheLanguagePicksTheTrack)
{
    // English first; the dialog reads all four slots when the monitor first asks for them.
    for (const auto& [slot, row] : {std::pair{"lang0", "0"}, {"lang1", "-1"}, {"lang2", "-1"}, {"lang3", "-1"}})
        registry.write(kSettingsKey + QLatin1String(slot), QLatin1String(row));
    openWindow();
    click(controls().check1);
    at(5, [this] { window->endStreamMonitors(); });

    click(controls().command1);

    ASSERT_EQ(processes.started.size(), 2);
    EXPECT_EQ(processes.started[1].toStdString(),
              QString(kPlayer + QStringLiteral(" --no-qt-recentplay http://127.0.0.1:31339/0,0064,00ff,0100,0101,00ff --audio-track 1 "
                                       "--sout=#transcode{vcodec=DIV3,vb=128,scale=0.5,acodec=mp3,ab=64,channels=2}"
                                       ":duplicate{dst=std{access=http,mux=asf,url=:}}")).toStdString());
}

TEST_F(StreamHandlers, TypedDestinationAndValuesGoIntoTheChainWhereTheyBelong)
{
    openWindow();
    click(controls().check1);
    QTest::keyClicks(controls().text8, QStringLiteral("239.0.0.1"));
    QTest::keyClicks(controls().text2, QStringLiteral("1234"));
    QComboBox* videoCodec = controls().combo1[1];
    videoCodec->lineEdit()->clear();
    QTest::keyClicks(videoCodec, QStringLiteral("x264"));
    at(5, [this] { window->endStreamMonitors(); });

    click(controls().command1);

    ASSERT_EQ(processes.started.size(), 2);
    EXPECT_TRUE(processes.started[1].endsWith(
        QStringLiteral(" --sout=#transcode{vcodec=x264,vb=128,scale=0.5,acodec=mp3,ab=64,channels=2}"
                       ":duplicate{dst=std{access=http,mux=asf,url=239.0.0.1:1234}}")))
        << processes.started[1].toStdString();
}

TEST_F(StreamHandlers, SecondClickTakesOverAndTheFirstMonitorNeverResumes)
{
    openWindow();
    at(5, [this] { clickLater(controls().command1); });
    at(30, [this] { window->endStreamMonitors(); });

    click(controls().command1);

    // Each monitor starts with an empty last start, so the new one restarts the player once;
    // after that only one monitor asks for the program map every ten seconds.
    EXPECT_EQ(processes.started.count(test::RecordingProcessStarter::stopLine()), 2);
    const auto log = requests();
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string("GET /cgi-bin/getPMT -> 200")), 4);
}

TEST_F(StreamHandlers, FailureEndsTheMonitorAndSaysStreamingStopped)
{
    openWindow();
    at(15, [this] { simulator->stallPath("/cgi-bin/getPMT"); }); // answers too late (a silent box rides out)

    click(controls().command1); // returns: the monitor ended
    simulator->releaseStalls();

    EXPECT_EQ(processes.started.size(), 2); // the player that was started keeps playing
    const QString status = controls().statusBar1->currentMessage();
    EXPECT_TRUE(status.contains(QStringLiteral("/cgi-bin/getPMT"))) << status.toStdString();
    EXPECT_TRUE(status.endsWith(QStringLiteral("; streaming stopped"))) << status.toStdString();
}

TEST_F(StreamHandlers, PlayerEndingAtOnceShowsInTheStatusBarAndStreamingGoesOn)
{
    openWindow();
    at(2, [this] {
        ASSERT_EQ(processes.earlyEndReports.size(), 1u);
        processes.earlyEndReports[0](EarlyEnd{QStringLiteral("/usr/bin/vlc"), 300, QStringLiteral("exit status 1"),
                                              QStringLiteral("main libvlc error: interface \"qt\" initialization failed")});
    });
    at(25, [this] { window->endStreamMonitors(); });

    testing::internal::CaptureStderr();
    click(controls().command1);
    const std::string standardError = testing::internal::GetCapturedStderr();

    const QString expected = QStringLiteral("The player /usr/bin/vlc ended 0.3 s after its start, with exit status 1; its "
                                            "last line: main libvlc error: interface \"qt\" initialization failed");
    EXPECT_EQ(controls().statusBar1->currentMessage(), expected);
    EXPECT_NE(standardError.find(expected.toStdString()), std::string::npos) << standardError;
    EXPECT_EQ(clock.sleptMs >= 25'000, true); // the monitor went on waiting and asking
}

// "Exit" during the monitor's wait saves and ends the program through its event loop, with
// status 0, as main() returns it. Runs in a child process, since the end of the loop ends it.
TEST_F(StreamHandlers, ExitDuringAWaitSavesAndEndsTheEventLoopWithStatusZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            endProgram = [] { QCoreApplication::exit(0); };
            openWindow();
            at(12, [this] { clickLater(controls().command3); });
            QTest::mouseClick(controls().command1, Qt::LeftButton);
            // The virtual clock's waits pass while the program's one event loop runs.
            QTimer driver;
            QObject::connect(&driver, &QTimer::timeout, [this] { clock.runNextTimer(); });
            driver.start(0);
            const int status = QCoreApplication::exec();
            const QString saved = registry.read(kSettingsKey + QStringLiteral("IP"));
            std::fprintf(stderr, "event loop returned %d; saved address %s\n", status, qPrintable(saved));
            std::fflush(nullptr);
            std::_Exit(status);
        },
        ::testing::ExitedWithCode(0), "event loop returned 0; saved address 127.0.0.1");
}
