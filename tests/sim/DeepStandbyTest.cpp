// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated box's MAC address in /web/about, and its deep standby: ports closed until a magic
// packet for its card arrives on its wake port (sent here to 127.0.0.1 only).
#include "sim/DeepStandby.h"
#include "sim/Simulator.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace brisklet::sim;
using namespace std::chrono_literals;

namespace {

// A TCP connect to a loopback port: true only if a listener accepts. If socket() fails, s is -1,
// connect fails, and the result is false.
bool connects(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return ok;
}

// One UDP datagram to a loopback port. Failures are not checked, so a lost packet only shows up as
// a box that does not wake.
void sendTo(int port, const std::string& packet)
{
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(s, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::close(s);
}

// Six 0xFF bytes followed by sixteen copies of the card address, so 6 + 16 × card.size() bytes in
// all.
std::string magicFor(const CardAddress& card)
{
    std::string packet(6, '\xff');
    for (int i = 0; i < 16; ++i)
        packet.append(reinterpret_cast<const char*>(card.data()), card.size());
    return packet;
}

// Polls every 20 ms until the limit runs out, then checks once more, so a condition that comes
// true right at the deadline still counts.
template <typename Condition>
bool within(std::chrono::milliseconds limit, Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

SimulatorOptions sleepyBox(bool deepStandby)
{
    SimulatorOptions options{.streamPort = 0, .dialect = Dialect::Enigma2};
    options.wakePort = 0;
    options.deepStandby = deepStandby;
    options.wakeDelay = 300ms;
    return options;
}

} // namespace

TEST(SimulatedBoxDetails, AboutNamesTheMacAddressOrLeavesItOut)
{
    Simulator simulator(SimulatorOptions{.dialect = Dialect::Enigma2, .mac = "02:aa:bb:cc:dd:ee"});
    httplib::Client client("127.0.0.1", simulator.httpPort());
    const auto about = client.Get("/web/about");
    ASSERT_TRUE(about);
    EXPECT_NE(about->body.find("<e2lanmac>02:aa:bb:cc:dd:ee</e2lanmac>"), std::string::npos) << about->body;

    // Clearing the MAC in the running state drops the e2lanmac element entirely rather than
    // leaving it empty.
    simulator.state().setLanMac(std::nullopt);
    const auto without = client.Get("/web/about");
    ASSERT_TRUE(without);
    EXPECT_EQ(without->body.find("e2lanmac"), std::string::npos) << without->body;
}

TEST(SimulatedDeepStandby, ClosesThePortsAndOnlyTheCardsOwnPacketOpensThemAgain)
{
    Simulator simulator(sleepyBox(false));
    const int http = simulator.httpPort();
    const int stream = *simulator.streamPort();
    const int wake = *simulator.wakePort();
    ASSERT_TRUE(connects(http));

    httplib::Client client("127.0.0.1", http);
    const auto answer = client.Get("/sim/deepstandby");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_TRUE(within(3s, [&] { return !connects(http) && !connects(stream); }));
    EXPECT_TRUE(simulator.inDeepStandby());

    // Flipping the lowest bit of the last byte gives a card address that differs from the box's
    // own in one bit only.
    CardAddress other = *cardAddressFrom(kDefaultLanMac);
    other[5] ^= 1;
    sendTo(wake, magicFor(other));
    sendTo(wake, "\xff\xff\xff\xff\xff\xff"); // cut short
    std::this_thread::sleep_for(600ms); // twice the boot time: nothing may open
    EXPECT_FALSE(connects(http));

    sendTo(wake, magicFor(*cardAddressFrom(kDefaultLanMac)));
    // Only the packet carrying the box's own card address reopens both the HTTP and the stream
    // port.
    EXPECT_TRUE(within(3s, [&] { return connects(http) && connects(stream); }));
    EXPECT_FALSE(simulator.inDeepStandby());
    // A box woken from deep standby comes up in ordinary standby, not playing.
    EXPECT_TRUE(simulator.state().inStandby()) << "a box woken from deep standby comes up in standby";
    const std::vector<std::string> log = simulator.requestLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "WAKE packet for another card -> ignored"), 2);
    EXPECT_EQ(std::count(log.begin(), log.end(), "WAKE packet -> waking"), 1);
}

TEST(SimulatedDeepStandby, CanStartAsleepAndStopsWhileWaking)
{
    auto simulator = std::make_unique<Simulator>(sleepyBox(true));
    EXPECT_FALSE(connects(simulator->httpPort()));
    sendTo(*simulator->wakePort(), magicFor(*cardAddressFrom(kDefaultLanMac)));
    // The single log entry is the accepted wake packet. Once it is there, the box is inside its
    // 300 ms boot.
    EXPECT_TRUE(within(3s, [&] { return simulator->requestLog().size() == 1; }));
    simulator.reset(); // while it boots: must end at once, not hang
}
