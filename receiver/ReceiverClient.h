// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/Failure.h"
#include "platform/HttpClient.h"
#include "settings/ConnectionSettings.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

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

    // What a reply with a status of 400 or more is: always a failure, or (the Enigma1 guide
    // page, whose text is read whatever it says) a failure only when it refuses the credentials.
    enum class ErrorStatus { Fails, OnlyRefusalFails };

    // The reply body as text (UTF-8 when valid, otherwise Latin-1). Throws Failure, also for a
    // status of 400 or more (see refusal()).
    QString FetchText(const QString& path, Inet client = Inet::Inet1);

    // The reply body as bytes, through Inet1. Throws Failure as FetchText does.
    QByteArray FetchBytes(const QString& path, ErrorStatus errorStatus = ErrorStatus::Fails);

    // A GET or POST with the reply's status, for receivers that answer with a status alone.
    // Throws Failure when no reply arrives.
    HttpReply Send(HttpMethod method, const QString& path, Inet client = Inet::Inet1);
    // FetchText()'s request, started on the event loop: `done` gets the reply (its body as
    // bytes), or the failure FetchText() would have thrown, a status of 400 or more included.
    std::unique_ptr<HttpRequest> StartFetch(const QString& path, Inet client, std::function<void(HttpOutcome)> done,
                                            ErrorStatus errorStatus = ErrorStatus::Fails);
    // Send(), started on the event loop: `done` gets the reply or the failure from there.
    std::unique_ptr<HttpRequest> Start(HttpMethod method, const QString& path, Inet client,
                                       std::function<void(HttpOutcome)> done);

    // The connection settings as the window holds them now.
    ConnectionSettings currentSettings() const { return settings_(); }
    // The address of the request started last, as messages show it: what an action that is
    // given up waited for.
    QString lastRequestAddress() const { return lastRequestAddress_; }

    // The failure for a reply that refuses the credentials (401, 403): "The receiver at
    // <address> refused the user name or password (HTTP 401)", with the hint to tick
    // "Http Authentication" when it is unticked.
    Failure refusal(long status) const;
    // Throws refusal() for a 401 or 403, and a failure naming the status for any other status
    // of 400 or more.
    void checkStatus(long status, const QString& path) const;

private:
    QByteArray fetch(const QString& path, HttpClient& client, ErrorStatus errorStatus);

    SettingsSource settings_;
    QString lastRequestAddress_;
    HttpClient& inet1_;
    HttpClient& inet2_;
};

} // namespace brisklet
