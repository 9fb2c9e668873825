// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "app/MainWindow.h"

#include <QCoreApplication>
#include <QWidget>

namespace brisklet::test {

// Runs the event loop until no action of the main window that holds `widget` waits for the
// receiver any more, as a user who waits for the window to settle would.
inline void settle(const QWidget* widget)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    const auto* window = qobject_cast<const MainWindow*>(widget->window());
    while (window && const_cast<MainWindow*>(window)->session().isBusy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace brisklet::test
