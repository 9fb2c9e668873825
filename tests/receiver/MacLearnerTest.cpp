// SPDX-License-Identifier: GPL-2.0-or-later
// What a box's /web/about teaches: its MAC address, kept once and again only when it changed;
// never a missing, empty or all-zero one.
#include "receiver/MacLearner.h"
#include "tests/receiver/SimulatedReceiver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace brisklet;

namespace {

// Checks how a receiver's LAN MAC address is learned from its /web/about reply. about() wraps one
// element in an otherwise fixed reply, so the macToKeep table cases differ only in that element
// and in the address already kept; an expected value means store exactly that text, and nullptr
// means store nothing. The MacLearner tests hook the learner to the asynchronous API's detection
// callback and drive detection through the blocking API. They then pump the Qt event loop and
// judge by the simulator's request log and by how often the store callback ran.
QByteArray about(const char* lanMacElement)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<e2abouts>\n\t<e2about>\n\t\t<e2model>box</e2model>\n\t\t")
        + lanMacElement + "\n\t</e2about>\n</e2abouts>\n";
}

// One row of the table: label names the generated test, reply is the whole body given to
// macToKeep, and kept is the address already stored.
struct KeepCase {
    const char* label;
    QByteArray reply;
    const char* kept;
    const char* expected; // nullptr: nothing is kept
};

// Googletest prints a parameter through a PrintTo found by argument-dependent lookup; printing the
// label alone keeps the raw reply bytes out of failure output.
void PrintTo(const KeepCase& c, std::ostream* out) { *out << c.label; }

class MacToKeep : public ::testing::TestWithParam<KeepCase> {};

} // namespace

TEST_P(MacToKeep, OnlyANewCardAddressIsKept)
{
    const KeepCase& c = GetParam();
    const std::optional<QString> keep = macToKeep(c.reply, QString::fromLatin1(c.kept));
    // When nothing is expected, the streamed text runs only if EXPECT_FALSE fails, which is only
    // when keep holds a value, so the dereference shows the unexpected address.
    if (c.expected)
        EXPECT_EQ(keep, std::optional<QString>(QString::fromLatin1(c.expected)));
    else
        EXPECT_FALSE(keep) << keep->toStdString();
}

// The name generator turns each label into the test name suffix, so labels must stay unique and
// use only letters, digits and underscores. same_in_another_form expects dashes, lower case and
// surrounding blanks to count as the kept address, and kept_one_unreadable expects an unreadable
// kept value not to block a valid one.
INSTANTIATE_TEST_SUITE_P(
    Cases, MacToKeep,
    ::testing::Values(
        KeepCase{"first_time", about("<e2lanmac>00:1d:ec:0a:0b:0c</e2lanmac>"), "", "00:1D:EC:0A:0B:0C"},
        KeepCase{"changed", about("<e2lanmac>00:1d:ec:0a:0b:0d</e2lanmac>"), "00:1D:EC:0A:0B:0C", "00:1D:EC:0A:0B:0D"},
        KeepCase{"same_in_another_form", about("<e2lanmac> 00-1d-ec-0a-0b-0c </e2lanmac>"), "00:1D:EC:0A:0B:0C", nullptr},
        KeepCase{"missing", about(""), "", nullptr},
        KeepCase{"empty", about("<e2lanmac></e2lanmac>"), "00:1D:EC:0A:0B:0C", nullptr},
        KeepCase{"all_zero", about("<e2lanmac>00:00:00:00:00:00</e2lanmac>"), "00:1D:EC:0A:0B:0C", nullptr},
        KeepCase{"not_a_mac", about("<e2lanmac>N/A</e2lanmac>"), "", nullptr},
        KeepCase{"malformed_reply", QByteArray("<e2abouts><e2about><e2lanmac>00:1d:ec:0a:0b:0c"), "", nullptr},
        KeepCase{"kept_one_unreadable", about("<e2lanmac>00:1d:ec:0a:0b:0c</e2lanmac>"), "garbage", "00:1D:EC:0A:0B:0C"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(MacLearnerTest, LearnsFromAnEnigma2BoxOncePerConnectionAndOnlyWhenItChanged)
{
    test::SimulatedReceiver box(sim::SimulatorOptions{.dialect = sim::Dialect::Enigma2, .mac = "02:1b:0a:2c:3d:4e"});
    QString kept;
    int keeps = 0;
    std::optional<QString> reported;
    // The provider reads kept when it is called, so each judgement compares against what the store
    // callback last wrote.
    MacLearner learner(
        box.asyncApi,
        {[&] { return std::optional<MacLearner::InUse>({QStringLiteral("Living room"), kept}); },
         [&](const QString& name, const QString& mac) {
             EXPECT_EQ(name, QStringLiteral("Living room"));
             kept = mac;
             ++keeps;
         }},
        [&](const Failure& failure) { reported = failure.message(); });
    // Without forwarding detection results the learner never hears of a connection and never asks
    // /web/about.
    box.asyncApi.setDetected([&](Dialect dialect) { learner.dialectFound(dialect); });
    const auto aboutAsked = [&] {
        // rfind at position 0 is a prefix test, so a request line counts whatever follows the
        // path.
        const std::vector<std::string> log = box.log();
        return std::count_if(log.begin(), log.end(), [](const std::string& line) { return line.rfind("GET /web/about", 0) == 0; });
    };
    // Lets the event loop run until `done` holds, at most `limitMs`.
    const auto settle = [](const std::function<bool()>& done, qint64 limitMs = 5000) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < limitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };

    // The blocking dialect() call runs detection; the learner's own request and its reply are
    // handled later on the event loop, hence the settle.
    ASSERT_EQ(box.api.dialect(), Dialect::Enigma2);
    settle([&] { return keeps == 1; });
    EXPECT_EQ(kept, QStringLiteral("02:1B:0A:2C:3D:4E"));
    EXPECT_EQ(keeps, 1);

    box.api.dialect(); // the same connection: nothing asked again
    // The condition never holds, so this only runs the loop for 300 ms to let an unwanted second
    // request show up.
    settle([] { return false; }, 300);
    EXPECT_EQ(aboutAsked(), 1);

    box.simulator.state().setLanMac("00:00:00:00:00:00"); // a new connection, a placeholder address
    box.settings.authTicked = true; // another connection as far as detection is concerned
    box.api.dialect();
    settle([&] { return aboutAsked() == 2; });
    // Rejecting an all-zero address leaves nothing to wait for, so the loop simply runs long
    // enough for the reply to arrive and be judged.
    settle([] { return false; }, 500); // its reply, heard and judged
    EXPECT_EQ(aboutAsked(), 2);
    EXPECT_EQ(keeps, 1) << "an all-zero address is never kept";

    box.simulator.state().setLanMac("02:1b:0a:2c:3d:4f");
    box.settings.authTicked = false;
    box.api.dialect();
    settle([&] { return keeps == 2; });
    EXPECT_EQ(kept, QStringLiteral("02:1B:0A:2C:3D:4F"));
    EXPECT_EQ(keeps, 2);
    EXPECT_FALSE(reported);
}

TEST(MacLearnerTest, AnEnigma1BoxOrNoReceiverInUseIsNeverAsked)
{
    test::SimulatedReceiver box;
    bool askedWhoIsInUse = false;
    // The provider records that it was asked and names no receiver; the store callback fails the
    // test if it ever runs.
    MacLearner learner(
        box.asyncApi, {[&] { askedWhoIsInUse = true; return std::optional<MacLearner::InUse>(); }, [](const QString&, const QString&) { FAIL(); }},
        [](const Failure&) {});
    box.asyncApi.setDetected([&](Dialect dialect) { learner.dialectFound(dialect); });
    ASSERT_EQ(box.api.dialect(), Dialect::Enigma1);
    // Twenty rounds of up to 10 ms each give any work queued by detection the chance to run.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(askedWhoIsInUse);
    for (const std::string& line : box.log())
        EXPECT_EQ(line.find("/web/about"), std::string::npos) << line;
}
