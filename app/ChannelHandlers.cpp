// "Fill Channel List", the bouquet and channel double-clicks, and the list routine they share.
#include "app/MainWindow.h"

namespace brisklet {

void MainWindow::connectChannelHandlers() {}

void MainWindow::PopulateListBox(const QString&) {}

} // namespace brisklet
