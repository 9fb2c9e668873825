#include "app/MainWindow.h"
#include "platform/Clock.h"
#include "platform/Drive.h"
#include "platform/Registry.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brisklet"));

    brisklet::FileRegistry registry(brisklet::FileRegistry::defaultRoot());
    brisklet::Drive drive(brisklet::Drive::defaultRoot());
    brisklet::SystemClock clock;
    // Remaining services are wired in as they are built.

    brisklet::MainWindow window(brisklet::Services{registry, drive, clock, *static_cast<brisklet::ProcessStarter*>(nullptr),
        *static_cast<brisklet::HttpClient*>(nullptr), *static_cast<brisklet::HttpClient*>(nullptr),
        *static_cast<brisklet::Alerts*>(nullptr), [] {
            std::fflush(nullptr);
            std::_Exit(0);
        }});
    window.show();
    return app.exec();
}
