// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Failure.h"
#include "receiver/Power.h"
#include "tests/receiver/RecordingHttpClient.h"
#include "tests/receiver/SimulatedReceiver.h"
#include "tests/support/BlockingReceiver.h"

#include <gtest/gtest.h>

using namespace brisklet;
using brisklet::test::RecordingHttpClient;
using brisklet::test::SimulatedReceiver;
using brisklet::test::BlockingReceiver;
using brisklet::test::runEpg;

// Checks the power commands. Each Standby or Wakeup sends its request whatever state the simulated
// box is in. After a 401 the request is repeated with credentials only when the box is ticked, and
// a lasting refusal becomes a Failure. The commands travel through the first of the two HTTP
// clients. Log lines give method, path and status, and "with credentials" marks the repeat.
TEST(Power, SendsEachCommandEveryTimeWhateverTheReceiversState)
{
    SimulatedReceiver receiver;

    receiver.api.Standby();
    EXPECT_TRUE(receiver.simulator.state().inStandby());
    receiver.api.Standby();
    receiver.api.Wakeup();
    EXPECT_FALSE(receiver.simulator.state().inStandby());
    receiver.api.Wakeup();

    // The single 404 from /web/deviceinfo selects the Enigma1 paths; the second standby is still
    // sent though the box already sleeps.
    EXPECT_EQ(receiver.log(), (std::vector<std::string>{
                                  "GET /web/deviceinfo -> 404",
                                  "GET /cgi-bin/admin?command=standby -> 200",
                                  "GET /cgi-bin/admin?command=standby -> 200",
                                  "GET /cgi-bin/admin?command=wakeup -> 200",
                                  "GET /cgi-bin/admin?command=wakeup -> 200",
                              }));
}

TEST(Power, CommandsCarryTheCredentialsWhenTheBoxIsTicked)
{
    SimulatedReceiver receiver(sim::SimulatorOptions{.auth = sim::BasicAuth{"root", "tarnwick"}});
    receiver.settings.authTicked = true;

    receiver.api.Standby();

    EXPECT_TRUE(receiver.simulator.state().inStandby());
    // Detection and the command each go first without credentials and repeat with them after the
    // 401.
    EXPECT_EQ(receiver.log(), (std::vector<std::string>{
                                  "GET /web/deviceinfo -> 401",
                                  "GET /web/deviceinfo with credentials -> 404",
                                  "GET /cgi-bin/admin?command=standby -> 401",
                                  "GET /cgi-bin/admin?command=standby with credentials -> 200",
                              }));
}

TEST(Power, RefusedCommandIsAFailure)
{
    SimulatedReceiver receiver(sim::SimulatorOptions{.auth = sim::BasicAuth{"root", "tarnwick"}});

    // Unticked, no credentials are ever sent, so the 401 ends the call as a Failure and the box
    // stays awake.
    EXPECT_THROW(receiver.api.Standby(), Failure); // box unticked: the receiver refuses
    EXPECT_FALSE(receiver.simulator.state().inStandby());
}

TEST(Power, CommandsGoThroughInet1)
{
    RecordingHttpClient inet1;
    RecordingHttpClient inet2;
    // The settings are, in order: address, port, ticked box, user and password.
    ReceiverClient client([] { return ConnectionSettings{"H", "80", false, "", ""}; }, inet1, inet2);
    Receiver asyncReceiver(client);
    BlockingReceiver receiver(asyncReceiver);

    receiver.Wakeup();
    receiver.Standby();

    // The detection request travels through inet1 as well.
    EXPECT_EQ(inet1.urls, (QStringList{"http://H:80/web/deviceinfo", "http://H:80/cgi-bin/admin?command=wakeup", "http://H:80/cgi-bin/admin?command=standby"}));
    EXPECT_TRUE(inet2.urls.isEmpty());
}
