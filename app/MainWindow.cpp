#include "app/MainWindow.h"

namespace brisklet {

MainWindow::MainWindow(const Services& services, QWidget* parent) : QWidget(parent), services_(services)
{
    setObjectName(QStringLiteral("VLC"));
    setWindowTitle(QStringLiteral("VLC"));
}

} // namespace brisklet
