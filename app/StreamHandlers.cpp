// "Stream": the stream monitor, with the window as its host.
#include "app/MainWindow.h"

namespace brisklet {

void MainWindow::connectStreamHandlers() {}

} // namespace brisklet
