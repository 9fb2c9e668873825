// SPDX-License-Identifier: GPL-2.0-or-later
// The receiver's power buttons and the programme guide.
#include "app/MainWindow.h"

#include "receiver/Epg.h"
#include "receiver/Power.h"
#include "stream/Delay.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPushButton>

namespace brisklet {

void MainWindow::connectReceiverHandlers()
{
    connect(controls_.command4, &QPushButton::clicked, this, [this] { runHandler([this] { sendWakeup(receiver_); }); });
    connect(controls_.command8, &QPushButton::clicked, this, [this] { runHandler([this] { sendStandby(receiver_); }); });
    connect(controls_.command6, &QPushButton::clicked, this, [this] { runHandler([this] { EPG(); }); });
}

void MainWindow::EPG()
{
    Epg(receiver_, services_.alerts, [this](const QString& text) { controls_.text3->setPlainText(text); }).run();
}

void MainWindow::Delay(double seconds)
{
    brisklet::Delay(services_.clock, seconds, [] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
}

} // namespace brisklet
