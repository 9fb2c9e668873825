// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/MessageBoxAlerts.h"

#include <QApplication>
#include <QMessageBox>

namespace brisklet {

void MessageBoxAlerts::show(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Brisklet"), text, QMessageBox::Ok);
    // A list handler's busy pointer may be up; the user must see they can click OK.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    QApplication::restoreOverrideCursor();
}

} // namespace brisklet
