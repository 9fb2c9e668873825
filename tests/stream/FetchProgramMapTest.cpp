// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Failure.h"
#include "platform/HttpClient.h"
#include "receiver/ReceiverClient.h"
#include "stream/ProgramMap.h"
#include "tests/support/QtPrinters.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace brisklet;

namespace {

// Answers every request with the same body and remembers what was asked.
class CannedHttpClient final : public HttpClient {
public:
    explicit CannedHttpClient(QByteArray body) : body_(std::move(body)) {}
    QByteArray get(const QString& url, const std::optional<HttpCredentials>&) override
    {
        urls.append(url);
        if (fail)
            throw Failure(QStringLiteral("Request to %1 failed").arg(url));
        return body_;
    }
    QStringList urls;
    bool fail = false;

private:
    QByteArray body_;
};

ConnectionSettings receiver()
{
    return {QStringLiteral("192.168.0.12"), QStringLiteral("80"), false, {}, {}};
}

TEST(FetchProgramMap, AsksGetPmtThroughInet1AndDecodesTheBody)
{
    // A Latin-1 byte that is not valid UTF-8 must come through as its own character.
    CannedHttpClient inet1(QByteArray("result=+okPMT(0066)\nname=M\xfcnchen\n"));
    CannedHttpClient inet2(QByteArray("wrong client"));
    ReceiverClient client(receiver, inet1, inet2);

    EXPECT_EQ(FetchProgramMap(client), QStringLiteral("result=+okPMT(0066)\nname=M\u00fcnchen\n"));
    EXPECT_EQ(inet1.urls, QStringList{QStringLiteral("http://192.168.0.12:80/cgi-bin/getPMT")});
    EXPECT_TRUE(inet2.urls.isEmpty());
}

TEST(FetchProgramMap, FailedRequestFails)
{
    CannedHttpClient inet1{QByteArray()};
    CannedHttpClient inet2{QByteArray()};
    inet1.fail = true;
    ReceiverClient client(receiver, inet1, inet2);
    EXPECT_THROW(FetchProgramMap(client), Failure);
}

} // namespace
