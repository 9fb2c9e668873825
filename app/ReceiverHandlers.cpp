// SPDX-License-Identifier: GPL-2.0-or-later
// The receiver's power buttons and the programme guide, and how the window follows the
// session's actions: the address waited for, the busy pointer, Escape.
#include "app/MainWindow.h"

#include "app/BusyPointer.h"
#include "app/StatusClock.h"
#include "platform/Clock.h"
#include "platform/Failure.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace brisklet {

namespace {

// Escape in the main window gives up the action that waits for the receiver. Only while one
// waits: otherwise Escape means whatever it means to the control that has the focus.
class EscapeAbandons final : public QObject {
public:
    EscapeAbandons(QWidget* window, ReceiverSession& session) : QObject(window), window_(window), session_(session)
    {
        connect(&session, &ReceiverSession::busyChanged, this, [this](bool busy) {
            if (busy)
                qApp->installEventFilter(this);
            else
                qApp->removeEventFilter(this);
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != window_)
            return false;
        session_.abandonCurrent();
        return true;
    }

private:
    QWidget* window_;
    ReceiverSession& session_;
};

// An action's requests under the busy pointer: up before they start, down once they are dropped.
class WithBusyPointer final : public HttpRequest {
public:
    WithBusyPointer(const MainWindow::Ask& ask, std::function<void()> over) : request_(ask(std::move(over))) {}

private:
    BusyPointer pointer_;
    std::unique_ptr<HttpRequest> request_;
};

} // namespace

void MainWindow::connectReceiverHandlers()
{
    connect(controls_.command4, &QPushButton::clicked, this, &MainWindow::wakeReceiver);
    connect(controls_.command8, &QPushButton::clicked, this,
            [this] { askReceiver([this](auto over) { return receiver().startStandby(reportThen(over)); }); });
    connect(controls_.command6, &QPushButton::clicked, this,
            [this] { askReceiver([this](auto over) { return startEPG(reportThen(over)); }); });
}

void MainWindow::connectSessionToView()
{
    connect(&session_, &ReceiverSession::waitingFor, statusClock_, &StatusClock::showWaiting);
    new EscapeAbandons(this, session_);
}

void MainWindow::askReceiver(Ask ask, Pointer pointer, std::function<void(const Cancelled&)> abandoned)
{
    if (!abandoned)
        abandoned = [this](const Cancelled& cancelled) { reportFailure(cancelled); };
    session_.enqueue({[ask = std::move(ask), pointer](std::function<void()> over) -> std::unique_ptr<HttpRequest> {
                          if (pointer == Pointer::Normal)
                              return ask(std::move(over));
                          return std::make_unique<WithBusyPointer>(ask, std::move(over));
                      },
                      std::move(abandoned)});
}

Receiver::Done MainWindow::reportThen(std::function<void()> over)
{
    return [this, over = std::move(over)](std::exception_ptr failure) {
        if (failure)
            reportFailure(failureOf(failure));
        over();
    };
}

std::unique_ptr<HttpRequest> MainWindow::startEPG(std::function<void(std::exception_ptr)> done)
{
    return guide_.start(std::move(done));
}

void MainWindow::after(double seconds, std::function<void()> then)
{
    services_.clock.callAfter(std::chrono::milliseconds(qRound64(seconds * 1000.0)), this, std::move(then));
}

} // namespace brisklet
