// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/app/ReceiverWindowFixture.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>

using namespace brisklet;
using namespace brisklet::test;

namespace {

// Every test here runs on the fixture as it stands; a test that needs another receiver replaces
// `simulator` before `openWindow()`, so that the port box gets the new simulator's port.
class ReceiverHandlers : public ReceiverWindowFixture {};

// Compared whole against what the alerts fake recorded, the CRLF between the two lines included.
const char* const kStandbyAlert = "Your DB is most likely in standby-mode\r\nClick the Wakeup button";

} // namespace

TEST_F(ReceiverHandlers, GuideButtonShowsTheCurrentEventAsText)
{
    openWindow();
    // `click` runs the event loop until the guide request has finished, so the box can be read at
    // once.
    click(controls().command6);

    EXPECT_EQ(controls().text3->toPlainText(), QStringLiteral("Alpenblick HD\n\n20:15 Tagesschau\n20:30 Bergwetter"));
    // `requests()` leaves out the interface question, so the guide fetch is the only line left.
    EXPECT_EQ(requests(), std::vector<std::string>{"GET /cgi-bin/getcurrentepg -> 200"});
    EXPECT_TRUE(alerts.shown.isEmpty());
}

TEST_F(ReceiverHandlers, StandbyThenGuideWarnsAndWakeupBringsTheGuideBack)
{
    openWindow();
    click(controls().command8);
    EXPECT_TRUE(simulator->state().inStandby());

    // In standby the guide box gets "-1" and "No EPG", and one alert is shown; the log below also
    // holds a channels request after this guide fetch.
    click(controls().command6);
    EXPECT_EQ(controls().text3->toPlainText(), QStringLiteral("-1\nNo EPG"));
    EXPECT_EQ(alerts.shown, QStringList{kStandbyAlert});

    click(controls().command4);
    EXPECT_FALSE(simulator->state().inStandby());
    click(controls().command6);
    EXPECT_EQ(controls().text3->toPlainText(), QStringLiteral("Alpenblick HD\n\n20:15 Tagesschau\n20:30 Bergwetter"));
    // Still one: the guide after the wakeup adds no second alert.
    EXPECT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(requests(), (std::vector<std::string>{
                              "GET /cgi-bin/admin?command=standby -> 200",
                              "GET /cgi-bin/getcurrentepg -> 200",
                              "GET /channels/getcurrent -> 200",
                              "GET /cgi-bin/admin?command=wakeup -> 200",
                              "GET /cgi-bin/getcurrentepg -> 200",
                          }));
}

TEST_F(ReceiverHandlers, PowerButtonsCarryCredentialsOnlyWhenTicked)
{
    // This receiver demands basic authentication for root, with a password holding ':', '@' and
    // '/'.
    simulator = std::make_unique<sim::Simulator>(sim::SimulatorOptions{0, {}, sim::BasicAuth{"root", "p:@/w"}, {}});
    openWindow();
    click(controls().check3);
    controls().text5->setText(QStringLiteral("p:@/w"));
    click(controls().command8);
    // Unticking drops the credentials, so the wakeup that follows goes out without them.
    click(controls().check3);
    click(controls().command4);

    // Without credentials the receiver refuses already the question for its interface: the
    // wakeup is never sent, and the refusal is the action's failure, with the hint.
    EXPECT_TRUE(simulator->state().inStandby());
    EXPECT_EQ(requests(), (std::vector<std::string>{
                              "GET /cgi-bin/admin?command=standby -> 401",
                              "GET /cgi-bin/admin?command=standby with credentials -> 200",
                          }));
    // The message names the host and tells the user what to tick, without quoting any credentials.
    EXPECT_EQ(controls().statusBar1->currentMessage(),
              QStringLiteral("The receiver at 127.0.0.1 refused the user name or password (HTTP 401): "
                             "tick \"Http Authentication\" and enter them"));
}

TEST_F(ReceiverHandlers, FailedRequestIsReportedWithoutThePasswordAndKeepsTheGuideText)
{
    openWindow();
    click(controls().command6);
    const QString guide = controls().text3->toPlainText();
    // The port is closed now, so the next guide request fails within the clients' 1500 ms
    // time-out.
    simulator.reset(); // nothing listens on the port any more
    click(controls().check3);
    controls().text5->setText(QStringLiteral("hunter2"));

    click(controls().command6);

    // A failed fetch leaves the earlier guide text in place.
    EXPECT_EQ(controls().text3->toPlainText(), guide);
    const QString status = controls().statusBar1->currentMessage();
    EXPECT_TRUE(status.contains(QStringLiteral("/cgi-bin/getcurrentepg"))) << status.toStdString();
    // The password typed just before must not leak into the status bar.
    EXPECT_FALSE(status.contains(QStringLiteral("hunter2")));
    // The window stays usable: the next click is handled.
    click(controls().check3);
    // The credential box hides only if the handler for this click ran.
    EXPECT_FALSE(controls().text5->isVisible());
}
