// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/CommandLine.h"
#include "app/MainWindow.h"
#include "app/MessageBoxAlerts.h"
#include "platform/Clock.h"
#include "platform/Drive.h"
#include "platform/HttpClient.h"
#include "platform/ProcessStarter.h"
#include "platform/Registry.h"
#include "platform/UserFolders.h"
#include "settings/FormerSettingsImport.h"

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

    // Everything the program keeps is the running user's own; administrators may preset values.
    const brisklet::UserFolders folders = brisklet::UserFolders::fromEnvironment();
    brisklet::FileRegistry registry(folders.registryFolder(), brisklet::FileRegistry::presetsRoot());
    brisklet::Drive drive(folders.driveFolder());
    const QString imported = brisklet::importFormerSettings(registry, drive, brisklet::formerMachineFolder());
    brisklet::SystemClock clock;
    brisklet::DetachedProcessStarter processes;
    brisklet::CurlHttpClient inet1(std::chrono::seconds(60));
    brisklet::CurlHttpClient inet2(std::chrono::seconds(60));
    brisklet::MessageBoxAlerts alerts;

    // The main event loop returns 0; nothing is left on the stack to unwind, since every
    // handler and the stream monitor return to the event loop between their steps.
    const auto endProgram = [] { QCoreApplication::exit(0); };
    brisklet::MainWindow window(brisklet::Services{registry, drive, clock, processes, inet1, inet2, alerts, endProgram,
                                                   {folders.applicationDirs(), folders.programDirs}});
    if (!imported.isEmpty())
        window.showStatusLine(imported);
    window.show();
    return app.exec();
}
