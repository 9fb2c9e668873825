// SPDX-License-Identifier: GPL-2.0-or-later
// The receiver's power buttons and the programme guide.
#include "app/MainWindow.h"

#include "receiver/Epg.h"
#include "receiver/Power.h"
#include "platform/Clock.h"

#include <QPlainTextEdit>
#include <QPushButton>

namespace brisklet {

void MainWindow::connectReceiverHandlers()
{
    connect(controls_.command4, &QPushButton::clicked, this, &MainWindow::wakeReceiver);
    connect(controls_.command8, &QPushButton::clicked, this, [this] { runHandler([this] { sendStandby(receiver()); }); });
    connect(controls_.command6, &QPushButton::clicked, this, [this] { runHandler([this] { EPG(); }); });
}

void MainWindow::EPG()
{
    Epg(receiver(), services_.alerts, [this](const QString& text) { controls_.text3->setPlainText(text); }).run();
}

void MainWindow::after(double seconds, std::function<void()> then)
{
    services_.clock.callAfter(std::chrono::milliseconds(qRound64(seconds * 1000.0)), this,
                              [this, then = std::move(then)]() mutable { runWhenIdle(std::move(then)); });
}

// One action at a time: a step of the stream monitor whose time comes while a handler runs (it
// waits for the receiver, or shows a message) follows once the handler is over.
void MainWindow::runWhenIdle(std::function<void()> step)
{
    if (handlersRunning_ > 0 || requestWaiting_) {
        services_.clock.callAfter(std::chrono::milliseconds(50), this,
                                  [this, step = std::move(step)]() mutable { runWhenIdle(std::move(step)); });
        return;
    }
    step();
}

} // namespace brisklet
