// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/HttpClient.h"
#include "settings/ConnectionSettings.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace brisklet {

class HttpClient;

// The window's two HTTP clients. Every request goes through Inet1 but the guide's
// channel-information request, which goes through Inet2.
enum class Inet { Inet1, Inet2 };

// "http://" [user ":" password "@"] host ":" port path, every piece exactly as typed;
// the credentials only when the box is ticked.
QString receiverUrl(const ConnectionSettings& settings, const QString& path);

// Builds request addresses from the connection settings as the window holds them at
// the moment of each request, and fetches them synchronously. The credentials travel
// beside a credential-free address, so the HTTP client can answer the receiver's challenge
// with them whatever characters they hold.
class ReceiverClient {
public:
    using SettingsSource = std::function<ConnectionSettings()>;

    ReceiverClient(SettingsSource settings, HttpClient& inet1, HttpClient& inet2);

    // receiverUrl() of the settings as they stand now.
    QString BuildUrl(const QString& path) const;

    // The reply body as text (UTF-8 when valid, otherwise Latin-1). Throws Failure.
    QString FetchText(const QString& path, Inet client = Inet::Inet1);

    // The reply body as bytes, through Inet1. Throws Failure.
    QByteArray FetchBytes(const QString& path);

    // A GET or POST with the reply's status, for receivers that answer with a status alone.
    // Throws Failure when no reply arrives.
    HttpReply Send(HttpMethod method, const QString& path, Inet client = Inet::Inet1);

    // The connection settings as the window holds them now.
    ConnectionSettings currentSettings() const { return settings_(); }

private:
    QByteArray fetch(const QString& path, HttpClient& client);

    SettingsSource settings_;
    HttpClient& inet1_;
    HttpClient& inet2_;
};

} // namespace brisklet
