// SPDX-License-Identifier: GPL-2.0-or-later
// The MAC address rules, the magic packet byte by byte, where it goes, and a real packet received
// by a listener of the test's own on loopback (never sent to any other network).
#include "platform/ConnectProbe.h"
#include "platform/Descriptor.h"
#include "platform/Failure.h"
#include "platform/MacAddress.h"
#include "platform/WakeOnLan.h"
#include "tests/support/VirtualClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

using namespace brisklet;

namespace {

// One row of the address table: a label that names the test instance, the input text, and the
// normalised form expected back.
struct MacCase {
    const char* label;
    const char* text;
    const char* stored; // nullptr: refused
};

// Lets gtest print a failing case by its label rather than by its raw fields.
void PrintTo(const MacCase& c, std::ostream* out) { *out << c.label; }

class MacAddressRules : public ::testing::TestWithParam<MacCase> {};

// A socket of the test's own on 127.0.0.1, on a port the system picks.
struct Listener {
    Descriptor socket;
    // Read back with getsockname after binding and kept in host byte order.
    std::uint16_t port = 0;

    explicit Listener(int type)
        : socket(::socket(AF_INET, type | SOCK_CLOEXEC, 0))
    {
        // The zeroed address carries port 0, which asks the system for a free port; getsockname
        // then reports the port it chose.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // If binding or the query fails, the constructor throws, so no test runs against port 0.
        if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), size) != 0
            || ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("cannot bind on loopback");
        port = ntohs(address.sin_port);
    }
};

} // namespace

TEST_P(MacAddressRules, SixHexPairsWithOneKindOfSeparator)
{
    const MacCase& c = GetParam();
    const std::optional<QString> usable = usableMacAddress(QString::fromUtf8(c.text));
    // The text streamed after EXPECT_FALSE is built only when the check fails, that is when usable
    // holds a value, so the dereference always has a value to read.
    if (c.stored)
        EXPECT_EQ(usable, std::optional<QString>(QString::fromUtf8(c.stored)));
    else
        EXPECT_FALSE(usable) << usable->toStdString();
}

// Accepted forms come back upper-cased and joined by colons. Refused ones include the all-zero and
// all-ones addresses, five or seven pairs, mixed or other separators, a non-hex letter, a sign
// inside a pair and a non-ASCII digit. The lambda names each instance after its label.
INSTANTIATE_TEST_SUITE_P(
    Cases, MacAddressRules,
    ::testing::Values(MacCase{"colons", "00:1a:2B:3c:4D:5e", "00:1A:2B:3C:4D:5E"},
                      MacCase{"hyphens", "00-1A-2B-3C-4D-5E", "00:1A:2B:3C:4D:5E"},
                      MacCase{"blanks_around", " \t00:1A:2B:3C:4D:5E\n", "00:1A:2B:3C:4D:5E"},
                      MacCase{"all_zero", "00:00:00:00:00:00", nullptr},
                      MacCase{"broadcast", "ff:ff:ff:ff:ff:ff", nullptr},
                      MacCase{"empty", "", nullptr},
                      MacCase{"mixed_separators", "00:1A-2B:3C:4D:5E", nullptr},
                      MacCase{"five_pairs", "00:1A:2B:3C:4D", nullptr},
                      MacCase{"seven_pairs", "00:1A:2B:3C:4D:5E:6F", nullptr},
                      MacCase{"no_separators", "001A2B3C4D5E", nullptr},
                      MacCase{"dots", "001A.2B3C.4D5E", nullptr},
                      MacCase{"not_hex", "00:1A:2B:3C:4D:5G", nullptr},
                      MacCase{"sign_in_a_pair", "00:+1:2B:3C:4D:5E", nullptr},
                      MacCase{"wide_digit", "00:1A:2B:3C:4D:5\xd9\xa5", nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(MagicPacket, IsSixFFThenTheAddressSixteenTimes)
{
    const MacAddress mac{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    const QByteArray packet = magicPacket(mac);
    // Six 0xff bytes plus sixteen copies of the six-byte address: 6 + 16 × 6 = 102.
    ASSERT_EQ(packet.size(), 102);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(static_cast<std::uint8_t>(packet[i]), 0xff) << i;
    // Copy r starts at byte 6 + 6r, so the last copy fills bytes 96 to 101.
    for (int repeat = 0; repeat < 16; ++repeat)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(static_cast<std::uint8_t>(packet[6 + repeat * 6 + i]), mac[static_cast<std::size_t>(i)]) << repeat << ' ' << i;
}

TEST(WakeDestination, IsTheBroadcastOfTheNetworkThatHoldsTheBox)
{
    // Each entry holds an address, a netmask and a broadcast address as host-order integers.
    // Loopback and the point-to-point link have a broadcast of 0.
    const std::vector<LocalNetwork> networks{
        {0x7f000001, 0xff000000, 0},           // lo
        {0x0a000002, 0xffffff00, 0x0a0000ff},  // 10.0.0.2/24
        {0xc0a8b20a, 0xfffffe00, 0xc0a8b3ff},  // 192.168.178.10/23
        {0xac100001, 0xffffffff, 0},           // a point-to-point link
    };
    // 0xc0a8b305 masked with the /23 mask gives the same network as 0xc0a8b20a, so the packet goes
    // to that network's broadcast address, 0xc0a8b3ff.
    EXPECT_EQ(ipv4Text(wakeDestinationFor(0xc0a8b305, networks)), QStringLiteral("192.168.179.255"));
    EXPECT_EQ(ipv4Text(wakeDestinationFor(0x0a000063, networks)), QStringLiteral("10.0.0.255"));
    EXPECT_EQ(ipv4Text(wakeDestinationFor(0x7f000001, networks)), QStringLiteral("127.0.0.1")); // loopback: itself
    // With no networks known, the target address itself is used.
    EXPECT_EQ(ipv4Text(wakeDestinationFor(0x7f0000fe, {})), QStringLiteral("127.0.0.254"));
    EXPECT_EQ(ipv4Text(wakeDestinationFor(0xac100001, networks)), QStringLiteral("172.16.0.1"));  // no broadcast there
    EXPECT_EQ(ipv4Text(wakeDestinationFor(0x08080808, networks)), QStringLiteral("8.8.8.8"));     // no network of ours
}

TEST(WakeDestination, NamesAreResolvedAndAGivenAddressWins)
{
    // The name is resolved to loopback, and a loopback target is sent to itself, as the case above
    // shows.
    EXPECT_EQ(ipv4Text(wakeTargetFor(QStringLiteral("localhost"), QString(), 9).address), QStringLiteral("127.0.0.1"));
    // A given address replaces what the host resolves to, and the port is passed through
    // unchanged.
    const WakeTarget given = wakeTargetFor(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.7"), 4000);
    EXPECT_EQ(ipv4Text(given.address), QStringLiteral("127.0.0.7"));
    EXPECT_EQ(given.port, 4000);
    // With neither a host nor an address there is nothing to send to, and Failure is thrown.
    EXPECT_THROW(wakeTargetFor(QString(), QString(), 9), Failure);
}

TEST(WakeOnLanSending, AListenerOnLoopbackReceivesTheExactPacket)
{
    Listener listener(SOCK_DGRAM);
    const MacAddress mac{0x02, 0x1b, 0x0a, 0x2c, 0x3d, 0x4e};
    sendMagicPacket({0x7f000001, listener.port}, mac);
    pollfd ready{listener.socket.get(), POLLIN, 0};
    // Waits up to 5 s. A return of 1 means the single descriptor is readable.
    ASSERT_EQ(::poll(&ready, 1, 5000), 1);
    char buffer[512];
    const ssize_t got = ::recv(listener.socket.get(), buffer, sizeof buffer, 0);
    // The datagram must match the built packet byte for byte, with nothing added or cut off.
    EXPECT_EQ(QByteArray(buffer, static_cast<qsizetype>(got)), magicPacket(mac));
}

TEST(ConnectProbeTest, TellsAListeningPortFromAClosedOne)
{
    test::VirtualClock clock;
    // This socket is bound and listening, so a connect to its port succeeds.
    Listener open(SOCK_STREAM);
    ASSERT_EQ(::listen(open.socket.get(), 4), 0);
    std::uint16_t closedPort = 0;
    {
        Listener closed(SOCK_STREAM); // bound, never listening, then gone: refused
        // Only the number is kept. Once the block ends nothing is bound to that port, so a connect
        // to it is refused.
        closedPort = closed.port;
    }
    // Each optional stays empty until its probe calls back.
    std::optional<ConnectProbe::Result> openResult, closedResult, nameless;
    ConnectProbe a(clock, QStringLiteral("127.0.0.1"), QString::number(open.port), std::chrono::seconds(3),
                   [&](ConnectProbe::Result r) { openResult = r; });
    ConnectProbe b(clock, QStringLiteral("127.0.0.1"), QString::number(closedPort), std::chrono::seconds(3),
                   [&](ConnectProbe::Result r) { closedResult = r; });
    // An empty host must also end as Silent.
    ConnectProbe c(clock, QString(), QStringLiteral("80"), std::chrono::seconds(3), [&](ConnectProbe::Result r) { nameless = r; });
    QElapsedTimer waited;
    waited.start();
    // The probes report through the Qt event loop, so it is run in 50 ms slices until all three
    // have reported or 5 s of real time have passed.
    while ((!openResult || !closedResult || !nameless) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(openResult, ConnectProbe::Result::Answered);
    // A refused connection is reported the same way as no answer.
    EXPECT_EQ(closedResult, ConnectProbe::Result::Silent);
    EXPECT_EQ(nameless, ConnectProbe::Result::Silent);
}
