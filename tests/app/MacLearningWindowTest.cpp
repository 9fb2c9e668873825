// SPDX-License-Identifier: GPL-2.0-or-later
// The window learns the MAC address of the saved receiver in use from an Enigma2 box that answers,
// and keeps it in that receiver's folder; a receiver that is not saved learns nothing.
#include "settings/ReceiverStore.h"
#include "tests/app/ReceiverWindowFixture.h"

#include <QElapsedTimer>
#include <QPushButton>

namespace brisklet::test {
namespace {

class MacLearningWindow : public ReceiverWindowFixture {
protected:
    void SetUp() override
    {
        ReceiverWindowFixture::SetUp();
        simulator = std::make_unique<sim::Simulator>(sim::SimulatorOptions{.dialect = sim::Dialect::Enigma2, .mac = "02:1b:0a:2c:3d:4e"});
    }

    void saveBox(const QString& name)
    {
        SavedReceiver box;
        box.name = name;
        box.connection = {QStringLiteral("127.0.0.1"), QString::number(simulator->httpPort()), false, QStringLiteral("root"),
                          QStringLiteral("tarnwick")};
        receivers.add(box);
    }

    bool aboutAsked() const
    {
        for (const std::string& line : simulator->requestLog())
            if (line.rfind("GET /web/about ", 0) == 0)
                return true;
        return false;
    }

    void settle(const std::function<bool()>& condition, qint64 limitMs = 5000)
    {
        QElapsedTimer waited;
        waited.start();
        while (!condition() && waited.elapsed() < limitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    ReceiverStore receivers{dir_.filePath(QStringLiteral("receivers"))};
};

} // namespace

TEST_F(MacLearningWindow, TheSavedReceiverInUseKeepsTheAddressItsBoxGives)
{
    saveBox(QStringLiteral("Bedroom"));
    openWindow();
    click(controls().command6); // "EPG/Chan info": the first question finds an Enigma2 box
    settle([&] { return !receivers.load(QStringLiteral("Bedroom")).mac.isEmpty(); });
    EXPECT_EQ(receivers.load(QStringLiteral("Bedroom")).mac, QStringLiteral("02:1B:0A:2C:3D:4E"));
}

TEST_F(MacLearningWindow, NothingIsAskedOrKeptWithoutASavedReceiverInUse)
{
    openWindow();
    click(controls().command6);
    settle([&] { return aboutAsked(); }, 500); // a question would come at once
    EXPECT_FALSE(aboutAsked());
    EXPECT_TRUE(receivers.names().isEmpty());
}

} // namespace brisklet::test
