// SPDX-License-Identifier: GPL-2.0-or-later
// "Wakeup": the wake-up request, with a box in deep standby woken by Wake-on-LAN first.
#include "app/MainWindow.h"
#include "app/ReceiverChoice.h"
#include "app/StatusClock.h"
#include "platform/ConnectProbe.h"
#include "platform/MacAddress.h"
#include "platform/WakeOnLan.h"
#include "receiver/DeepStandbyWake.h"

#include <QLineEdit>

namespace brisklet {

namespace {

// The wake sequence as one of the session's actions: dropping it (Escape) cancels the wake,
// which says so itself.
class WakeAction final : public HttpRequest {
public:
    explicit WakeAction(DeepStandbyWake* wake) : wake_(wake) {}
    ~WakeAction() override
    {
        wake_->cancel();
        delete wake_;
    }

private:
    DeepStandbyWake* wake_;
};

} // namespace

void MainWindow::wakeReceiver()
{
    // The wake reports its own end, a cancellation included.
    askReceiver([this](auto over) { return startWake(std::move(over)); }, Pointer::Normal, [](const Cancelled&) {});
}

std::unique_ptr<HttpRequest> MainWindow::startWake(std::function<void()> over)
{
    const std::optional<SavedReceiver> saved = receiverChoice_->inUse();
    const ConnectionSettings connection = connectionFromControls();
    const std::optional<MacAddress> mac = saved ? parseMacAddress(saved->mac) : std::nullopt;

    DeepStandbyWake::Steps steps;
    steps.probe = [this, connection](std::chrono::milliseconds limit, std::function<void(bool)> answered) -> std::unique_ptr<QObject> {
        return std::make_unique<ConnectProbe>(services_.clock, connection.address, connection.port, limit,
                                              [answered](ConnectProbe::Result result) { answered(result == ConnectProbe::Result::Answered); });
    };
    // Where the packets go is found once, before the first is sent: a name is resolved then.
    if (mac) {
        steps.sendPacket = [target = std::optional<WakeTarget>(), address = connection.address, wakeAddress = saved->wakeAddress,
                            port = saved->wakePort.value_or(kDefaultWakePort), card = *mac]() mutable {
            if (!target)
                target = wakeTargetFor(address, wakeAddress, port);
            sendMagicPacket(*target, card);
        };
    }
    steps.wakeup = [this](std::function<void(std::exception_ptr)> done) { return receiver().startWakeup(std::move(done)); };

    auto* wake = new DeepStandbyWake(services_.clock, saved ? saved->name : connection.address, mac.has_value(),
                                     std::move(steps));
    connect(wake, &DeepStandbyWake::progress, this, &MainWindow::showProgress);
    connect(wake, &DeepStandbyWake::finished, this, [this, over](const QString& failure) {
        if (!failure.isEmpty())
            showStatusLine(failure);
        over();
    });
    receiverChoice_->wake = wake;
    wake->start();
    return std::make_unique<WakeAction>(wake);
}

void MainWindow::showProgress(const QString& line)
{
    statusClock_->showProgress(line);
}

} // namespace brisklet
