// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/HttpClient.h"

#include <QByteArray>
#include <QStringList>
#include <optional>
#include <vector>

namespace brisklet::test {

// Remembers what it was asked, and answers every request with the same body.
class RecordingHttpClient final : public HttpClient {
public:
    explicit RecordingHttpClient(QByteArray reply = "reply") : reply(std::move(reply)) {}

    QByteArray get(const QString& url, const std::optional<HttpCredentials>& credentials) override
    {
        urls.append(url);
        sentCredentials.push_back(credentials);
        return reply;
    }

    QStringList urls;
    std::vector<std::optional<HttpCredentials>> sentCredentials;
    QByteArray reply;
};

} // namespace brisklet::test
