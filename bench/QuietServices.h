// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/Alerts.h"
#include "platform/Failure.h"
#include "platform/HttpClient.h"
#include "platform/ProcessStarter.h"

namespace brisklet::bench {

// Services a window benchmark must not use for real: no requests, no processes, no boxes.
class NoHttpClient final : public HttpClient {
public:
    QByteArray get(const QString&, const std::optional<HttpCredentials>&) override
    {
        throw Failure(QStringLiteral("no requests in this benchmark"));
    }
};

class NoProcessStarter final : public ProcessStarter {
public:
    void start(const QString&) override { throw Failure(QStringLiteral("no processes in this benchmark")); }
    void startWatched(const QString& line, EarlyEndReport, int) override { start(line); }
    void stopWatched() override { start({}); }
};

class NoAlerts final : public Alerts {
public:
    void show(const QString&) override {}
};

} // namespace brisklet::bench
