#include "app/MessageBoxAlerts.h"

#include <QMessageBox>

namespace brisklet {

void MessageBoxAlerts::show(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Brisklet"), text, QMessageBox::Ok);
    box.exec();
}

} // namespace brisklet
