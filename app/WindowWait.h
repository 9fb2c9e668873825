// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/RequestWait.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QEvent;

namespace brisklet {

// Keeps the window going while a request waits for the receiver: it repaints and its timers
// (the status clock) run, the busy pointer shows and the status bar names the address.
// Clicks and keys made meanwhile are held back and handed on, in order, once the request is
// over, so they run after the handler that made it, as they would had the window been busy;
// Escape abandons the request.
class WindowWait final : public QObject, public RequestWait {
public:
    // Shows the address waited for; an empty address when the wait is over.
    using ShowAddress = std::function<void(const QString&)>;

    explicit WindowWait(QObject* parent = nullptr);
    ~WindowWait() override;

    void setShowAddress(ShowAddress show) { showAddress_ = std::move(show); }

    void begin(const QString& address) override;
    bool keepWaiting() override;
    void end() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct HeldEvent {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };

    ShowAddress showAddress_;
    std::vector<HeldEvent> held_;
    int depth_ = 0;
    bool cancelled_ = false;
};

} // namespace brisklet
