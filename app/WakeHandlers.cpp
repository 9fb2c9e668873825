// SPDX-License-Identifier: GPL-2.0-or-later
// "Wakeup": the wake-up request, with a box in deep standby woken by Wake-on-LAN first.
#include "app/MainWindow.h"
#include "app/ReceiverChoice.h"
#include "app/StatusClock.h"
#include "platform/ConnectProbe.h"
#include "platform/MacAddress.h"
#include "platform/WakeOnLan.h"
#include "platform/Failure.h"
#include "receiver/DeepStandbyWake.h"
#include "receiver/Power.h"

#include <QShortcut>

namespace brisklet {

void MainWindow::wakeReceiver()
{
    if (receiverChoice_->wake && receiverChoice_->wake->isRunning())
        return; // one wake at a time; Escape ends it
    const std::optional<SavedReceiver> saved = receiverChoice_->inUse();
    const ConnectionSettings connection = connectionFromControls();
    const std::optional<MacAddress> mac = saved ? parseMacAddress(saved->mac) : std::nullopt;
    if (!mac)
        return sendWakeupOrSayWhatIsMissing();
    auto client = std::make_shared<ReceiverClient>([this] { return connectionFromControls(); }, services_.inet1, services_.inet2);

    DeepStandbyWake::Steps steps;
    steps.probe = [this, connection](std::chrono::milliseconds limit, std::function<void(bool)> answered) -> std::unique_ptr<QObject> {
        return std::make_unique<ConnectProbe>(services_.clock, connection.address, connection.port, limit,
                                              [answered](ConnectProbe::Result result) { answered(result == ConnectProbe::Result::Answered); });
    };
    // Where the packets go is found once, before the first is sent: a name is resolved then.
    steps.sendPacket = [target = std::optional<WakeTarget>(), address = connection.address, wakeAddress = saved->wakeAddress,
                        port = saved->wakePort.value_or(kDefaultWakePort), card = *mac]() mutable {
        if (!target)
            target = wakeTargetFor(address, wakeAddress, port);
        sendMagicPacket(*target, card);
    };
    steps.wakeup = [this, client](std::function<void(std::exception_ptr)> done) {
        return startWakeupRequest(receiver(), *client, std::move(done));
    };

    auto* wake = new DeepStandbyWake(services_.clock, saved->name, true, std::move(steps), this);
    receiverChoice_->wake = wake;
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, wake, &DeepStandbyWake::cancel);
    connect(wake, &DeepStandbyWake::progress, this, &MainWindow::showProgress);
    connect(wake, &DeepStandbyWake::finished, this, [this, wake, escape](const QString& failure) {
        escape->deleteLater();
        wake->deleteLater();
        if (!failure.isEmpty())
            showStatusLine(failure);
    });
    wake->start();
}

// Without a MAC address nothing but the request can wake the box: it goes as it always did,
// and when it fails because nothing answers there, the user learns what would help.
void MainWindow::sendWakeupOrSayWhatIsMissing()
{
    bool cancelled = false;
    const bool sent = runHandler([&] {
        try {
            sendWakeup(receiver());
        } catch (const Cancelled&) {
            cancelled = true;
            throw;
        }
    });
    if (sent || cancelled)
        return;
    const ConnectionSettings connection = connectionFromControls();
    auto probe = std::make_shared<ConnectProbe*>(nullptr);
    *probe = new ConnectProbe(services_.clock, connection.address, connection.port, DeepStandbyWake::kFirstAnswerWithin,
                              [this, probe](ConnectProbe::Result result) {
                                  (*probe)->deleteLater();
                                  if (result == ConnectProbe::Result::Silent)
                                      showStatusLine(noMacAddressText());
                              },
                              this);
}

void MainWindow::showProgress(const QString& line)
{
    statusClock_->showProgress(line);
}

} // namespace brisklet
