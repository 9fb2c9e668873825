// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver/ReceiverClient.h"

#include "platform/HttpClient.h"
#include "platform/TextCodec.h"

#include <QStringBuilder>

namespace brisklet {

namespace {

QString addressWithoutCredentials(const ConnectionSettings& settings, const QString& path)
{
    return QStringLiteral("http://") % settings.address % u':' % settings.port % path;
}

} // namespace

QString receiverUrl(const ConnectionSettings& settings, const QString& path)
{
    if (!settings.authTicked)
        return addressWithoutCredentials(settings, path);
    return QStringLiteral("http://") % settings.user % u':' % settings.password % u'@' % settings.address % u':'
        % settings.port % path;
}

ReceiverClient::ReceiverClient(SettingsSource settings, HttpClient& inet1, HttpClient& inet2)
    : settings_(std::move(settings)), inet1_(inet1), inet2_(inet2)
{
}

QString ReceiverClient::BuildUrl(const QString& path) const
{
    return receiverUrl(settings_(), path);
}

QString ReceiverClient::FetchText(const QString& path, Inet client)
{
    return decodeText(fetch(path, client == Inet::Inet2 ? inet2_ : inet1_));
}

QByteArray ReceiverClient::FetchBytes(const QString& path)
{
    return fetch(path, inet1_);
}

HttpReply ReceiverClient::Send(HttpMethod method, const QString& path, Inet client)
{
    const ConnectionSettings settings = settings_();
    std::optional<HttpCredentials> credentials;
    if (settings.authTicked)
        credentials = HttpCredentials{settings.user, settings.password};
    return (client == Inet::Inet2 ? inet2_ : inet1_).send(method, addressWithoutCredentials(settings, path), credentials);
}

QByteArray ReceiverClient::fetch(const QString& path, HttpClient& client)
{
    // BuildUrl's text carries the credentials unescaped, which ':', '@' or '/' in them would garble.
    const ConnectionSettings settings = settings_();
    std::optional<HttpCredentials> credentials;
    if (settings.authTicked)
        credentials = HttpCredentials{settings.user, settings.password};
    return client.get(addressWithoutCredentials(settings, path), credentials);
}

} // namespace brisklet
