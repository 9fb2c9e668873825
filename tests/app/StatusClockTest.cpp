// SPDX-License-Identifier: GPL-2.0-or-later
#include "AppFixture.h"

#include "app/StatusClock.h"

#include <QStatusBar>

namespace brisklet::test {
namespace {

// With the C locale, hours, minutes and seconds are each two digits, then six blanks and the
// author line.
TEST(StatusClockText, IsTwentyFourHourTimeSixBlanksAndTheAuthor)
{
    // The date is fixed; only the time varies, and no part of the date appears in the text.
    const auto at = [](int h, int m, int s) {
        return statusClockText(QDateTime(QDate(2026, 1, 2), QTime(h, m, s)), QLocale::c());
    };
    EXPECT_EQ(at(9, 5, 3), "09:05:03      Created by Quenby");
    EXPECT_EQ(at(21, 7, 0), "21:07:00      Created by Quenby");
    // Midnight gives 00, not 12, since the hour is on the 24-hour clock.
    EXPECT_EQ(at(0, 0, 59), "00:00:59      Created by Quenby");
}

TEST(StatusClockText, SeparatesWithTheLocalesTimeSeparator)
{
    const QDateTime morning(QDate(2026, 1, 2), QTime(9, 5, 3));
    EXPECT_EQ(statusClockText(morning, QLocale(QLocale::German)), "09:05:03      Created by Quenby");
    // Finnish and Danish separate the fields with dots, German with colons.
    EXPECT_EQ(statusClockText(morning, QLocale(QLocale::Finnish)), "09.05.03      Created by Quenby");
    EXPECT_EQ(statusClockText(morning, QLocale(QLocale::Danish)), "09.05.03      Created by Quenby");
    // Twelve-hour formats still give 24 hours; a format with words between the fields gives ":".
    EXPECT_EQ(statusClockText(QDateTime(QDate(2026, 1, 2), QTime(21, 7, 0)), QLocale(QLocale::English)),
              "21:07:00      Created by Quenby");
    EXPECT_EQ(statusClockText(morning, QLocale(QLocale::French, QLocale::Canada)), "09:05:03      Created by Quenby");
}

// The waiting text keeps the time and six blanks, then names the address and the Esc hint in place
// of the author line.
TEST(StatusClockText, WhileWaitingNamesTheAddressBesideTheTime)
{
    const QDateTime morning(QDate(2026, 1, 2), QTime(9, 5, 3));
    EXPECT_EQ(statusWaitingText(morning, QStringLiteral("192.168.0.5:80"), QLocale::c()),
              "09:05:03      Waiting for 192.168.0.5:80 (Esc cancels)");
    EXPECT_EQ(statusWaitingText(morning, QStringLiteral("dm:80"), QLocale(QLocale::Finnish)),
              "09.05.03      Waiting for dm:80 (Esc cancels)");
}

using StatusBarTest = AppFixture;

// The bar is empty until the first tick; qWaitFor lets the real timer fire, and the text then
// shows the fixture's clock, 09:05:03.
TEST_F(StatusBarTest, ClockTicksEverySecondFromOneSecondAfterTheLoad)
{
    openWindow();
    QTimer* timer = timer1();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);
    const QStatusBar* bar = window->controls().statusBar1;
    EXPECT_EQ(bar->currentMessage(), "");
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->currentMessage() == QString("09:05:03      Created by Quenby"); }, 3000))
        << bar->currentMessage().toStdString();

    // Advancing the fixture's clock and ticking by hand shows the text follows that clock, not
    // real time.
    clock.advance(std::chrono::seconds(1));
    tick();
    EXPECT_EQ(bar->currentMessage(), "09:05:04      Created by Quenby");
}

TEST_F(StatusBarTest, FailureReplacesTheClockForTenSecondsAndGoesToStandardError)
{
    openWindow();
    const QStatusBar* bar = window->controls().statusBar1;
    tick();

    testing::internal::CaptureStderr();
    // The message's line break becomes a space both on standard error and in the bar.
    window->reportFailure(Failure("Cannot reach 10.0.0.9:80\nconnection refused"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot reach 10.0.0.9:80 connection refused\n");
    EXPECT_EQ(bar->currentMessage(), "Cannot reach 10.0.0.9:80 connection refused");

    // At 9999 ms the failure still shows; at 10000 ms the tick restores the clock, ten seconds
    // past 09:05:03, so 09:05:13.
    clock.advance(std::chrono::milliseconds(9999));
    tick();
    EXPECT_EQ(bar->currentMessage(), "Cannot reach 10.0.0.9:80 connection refused");
    clock.advance(std::chrono::milliseconds(1));
    tick();
    EXPECT_EQ(bar->currentMessage(), "09:05:13      Created by Quenby");
}

TEST_F(StatusBarTest, RunHandlerReportsAFailureAndSaysWhetherTheBodyRanToItsEnd)
{
    openWindow();
    bool after = false;
    testing::internal::CaptureStderr();
    // runHandler returns false when the body throws a Failure and shows its text; the statement
    // after the throw never runs.
    EXPECT_FALSE(window->runHandler([&] {
        throw Failure("Cannot start vlc");
        after = true;
    }));
    // The captured output is discarded; only the bar matters here.
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(after);
    EXPECT_EQ(window->controls().statusBar1->currentMessage(), "Cannot start vlc");
    // A body that ends normally gives true.
    EXPECT_TRUE(window->runHandler([&] { after = true; }));
    EXPECT_TRUE(after);
}

} // namespace
} // namespace brisklet::test
