// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/Failure.h"
#include "platform/HttpClient.h"
#include "receiver/Epg.h"
#include "receiver/Receiver.h"
#include "receiver/ReceiverSession.h"

#include <QCoreApplication>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace brisklet::test {

// Runs the event loop until an operation started on it has answered; rethrows its failure.
// Tests only: the program itself never waits inside an event handler.
template <typename Answer, typename Start>
Answer answerOf(Start start)
{
    std::optional<Answer> answer;
    std::exception_ptr failure;
    bool ended = false;
    const std::unique_ptr<HttpRequest> request = start([&](Answer value, std::exception_ptr error) {
        answer = std::move(value);
        failure = error;
        ended = true;
    });
    while (!ended)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*answer);
}

template <typename Start>
void completionOf(Start start)
{
    std::exception_ptr failure;
    bool ended = false;
    const std::unique_ptr<HttpRequest> request = start([&](std::exception_ptr error) {
        failure = error;
        ended = true;
    });
    while (!ended)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (failure)
        std::rethrow_exception(failure);
}

// The guide routine, run to its end.
inline void runEpg(Epg& epg)
{
    completionOf([&](auto done) { return epg.start(done); });
}

// A receiver's operations asked one after another, each answered before the next is asked,
// as a test script reads best.
class BlockingReceiver {
public:
    explicit BlockingReceiver(Receiver& receiver) : receiver_(receiver) {}

    Dialect dialect()
    {
        return *answerOf<std::optional<Dialect>>([&](auto then) { return receiver_.startDialect(then); });
    }
    ItemList<Bouquet> Bouquets()
    {
        return answerOf<ItemList<Bouquet>>([&](auto then) { return receiver_.startBouquets(then); });
    }
    ItemList<Service> Channels(const QString& bouquet)
    {
        return answerOf<ItemList<Service>>([&](auto then) { return receiver_.startChannels(bouquet, then); });
    }
    void Zap(const QString& channel) { completionOf([&](auto done) { return receiver_.startZap(channel, done); }); }
    void Wakeup() { completionOf([&](auto done) { return receiver_.startWakeup(done); }); }
    void Standby() { completionOf([&](auto done) { return receiver_.startStandby(done); }); }
    QString GuideText() { return answerOf<QString>([&](auto then) { return receiver_.startGuideText(then); }); }
    QString ChannelAnswer() { return answerOf<QString>([&](auto then) { return receiver_.startChannelAnswer(then); }); }
    ProgramMap currentProgram()
    {
        return answerOf<ProgramMap>([&](auto then) { return receiver_.startCurrentProgram(then); });
    }
    Receiver& async() { return receiver_; }
    void setNotice(Receiver::Notice notice) { receiver_.setNotice(std::move(notice)); }

private:
    Receiver& receiver_;
};

// The session's own look and zap, answered before the test goes on.
inline ProgramMap look(ReceiverSession& session)
{
    return answerOf<ProgramMap>([&](auto then) { return session.startLook(then); });
}
inline void zap(ReceiverSession& session, const QString& reference)
{
    completionOf([&](auto done) { return session.startZap(reference, done); });
}

} // namespace brisklet::test
