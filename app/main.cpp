#include "app/CommandLine.h"
#include "app/MainWindow.h"
#include "app/MessageBoxAlerts.h"
#include "platform/Clock.h"
#include "platform/Drive.h"
#include "platform/HttpClient.h"
#include "platform/ProcessStarter.h"
#include "platform/Registry.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    // Answered before the toolkit starts, so --help and --version need no display.
    const brisklet::CommandLineAnswer answer = brisklet::readCommandLine({argv, argv + argc});
    if (answer.action != brisklet::CommandLineAnswer::Action::Run) {
        std::fputs(answer.text.c_str(), answer.action == brisklet::CommandLineAnswer::Action::Error ? stderr : stdout);
        return answer.exitCode;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brisklet"));

    brisklet::FileRegistry registry(brisklet::FileRegistry::defaultRoot());
    brisklet::Drive drive(brisklet::Drive::defaultRoot());
    brisklet::SystemClock clock;
    brisklet::DetachedProcessStarter processes;
    brisklet::CurlHttpClient inet1;
    brisklet::CurlHttpClient inet2;
    brisklet::MessageBoxAlerts alerts;

    const auto endProgram = [] {
        std::fflush(nullptr);
        std::_Exit(0); // at once: no window, handler or destructor runs after this
    };
    brisklet::MainWindow window(
        brisklet::Services{registry, drive, clock, processes, inet1, inet2, alerts, endProgram});
    window.show();
    return app.exec();
}
