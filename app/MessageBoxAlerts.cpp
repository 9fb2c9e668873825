// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/MessageBoxAlerts.h"

#include <QMessageBox>

namespace brisklet {

void MessageBoxAlerts::show(const QString& text)
{
    // Opened, not run: the event loop goes on, and with it the clock and the stream follower.
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Brisklet"), text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace brisklet
