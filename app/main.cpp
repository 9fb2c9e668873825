#include "app/MainWindow.h"
#include "app/MessageBoxAlerts.h"
#include "platform/Clock.h"
#include "platform/Drive.h"
#include "platform/Failure.h"
#include "platform/HttpClient.h"
#include "platform/ProcessStarter.h"
#include "platform/Registry.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

namespace {

// Stand-ins until the real HTTP client and process starter are wired in.
class UnavailableHttpClient final : public brisklet::HttpClient {
public:
    QByteArray get(const QString&, const std::optional<brisklet::HttpCredentials>&) override
    {
        throw brisklet::Failure(QStringLiteral("Receiver requests are not available yet"));
    }
};

class UnavailableProcessStarter final : public brisklet::ProcessStarter {
public:
    void start(const QString&) override
    {
        throw brisklet::Failure(QStringLiteral("Starting programs is not available yet"));
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brisklet"));

    brisklet::FileRegistry registry(brisklet::FileRegistry::defaultRoot());
    brisklet::Drive drive(brisklet::Drive::defaultRoot());
    brisklet::SystemClock clock;
    UnavailableProcessStarter processes;
    UnavailableHttpClient inet1;
    UnavailableHttpClient inet2;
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
