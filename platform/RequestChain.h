// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/HttpClient.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

namespace brisklet {

// Requests made one after another, each started from the report of the one before, held as
// one request: dropping the chain drops the one under way, so none of the steps that would
// have followed ever runs.
class RequestChain final : public HttpRequest {
public:
    // The request now under way; the one before is over (or is being reported).
    // The one before is dropped from the event loop's next turn: it is usually still reporting.
    void follow(std::unique_ptr<HttpRequest> request)
    {
        if (current_) {
            retired_.push_back(std::move(current_));
            if (retired_.size() == 1)
                later([this] { retired_.clear(); });
        }
        current_ = std::move(request);
    }
    // A step with nothing to ask, run from the event loop's next turn, as a reply would be.
    void later(std::function<void()> step) { QTimer::singleShot(0, &context_, std::move(step)); }

private:
    QObject context_;
    std::unique_ptr<HttpRequest> current_;
    std::vector<std::unique_ptr<HttpRequest>> retired_;
};

} // namespace brisklet
