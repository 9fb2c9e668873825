// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/CurlTransfer.h"

#include <QSocketNotifier>
#include <algorithm>
#include <optional>
#include <utility>

namespace brisklet {

// The notifiers of one socket. They are handed to deleteLater when libcurl lets go of the
// socket, as that may happen inside their own activated() signal.
struct CurlTransfer::Watch {
    // Each notifier is made only when libcurl first asks for that direction. Its parent is the
    // transfer, so Qt also frees it with the transfer.
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;

    ~Watch()
    {
        // Each notifier is disabled before its deferred deletion, so no activation is delivered
        // for a socket libcurl has already given up.
        for (QSocketNotifier* notifier : {read, write}) {
            if (notifier) {
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
        }
    }
};

// The easy handle is not owned. detach() takes it out of the multi handle but never cleans it up.
// Each timer expiry calls multi_socket_action with CURL_SOCKET_TIMEOUT, which lets libcurl run its
// timeouts.
CurlTransfer::CurlTransfer(const CurlLibrary& curl, CURL* easy, Done done)
    : curl_(curl), easy_(easy), done_(std::move(done))
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlTransfer::~CurlTransfer()
{
    detach();
}

bool CurlTransfer::start()
{
    // Each transfer gets its own multi handle, so the callbacks below only ever serve this one
    // easy handle.
    multi_ = curl_.multi_init();
    if (!multi_)
        return false;
    // The callbacks are static functions, and `this` goes to them as their user data, to be cast
    // back there.
    curl_.multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlTransfer::onSocket);
    curl_.multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_.multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlTransfer::onTimer);
    curl_.multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    // Adding the handle asks for a timer, whose first expiry starts the transfer.
    if (curl_.multi_add_handle(multi_, easy_) != CURLM_OK) {
        // This frees the multi handle just made, so a failed start leaves nothing registered with
        // libcurl.
        detach();
        return false;
    }
    return true;
}

void CurlTransfer::abandon()
{
    // finished_ is set first, so act() ignores any notifier or timer event still queued. done_ is
    // cleared so the callback cannot run.
    finished_ = true;
    done_ = nullptr;
    detach();
}

void CurlTransfer::detach()
{
    timer_.stop();
    // Watches are cleared before the handle is removed. If libcurl reports CURL_POLL_REMOVE during
    // removal, that erase then finds nothing.
    watches_.clear();
    if (multi_) {
        curl_.multi_remove_handle(multi_, easy_);
        curl_.multi_cleanup(multi_);
        multi_ = nullptr;
    }
}

int CurlTransfer::onSocket(CURL*, curl_socket_t socket, int what, void* self, void*)
{
    static_cast<CurlTransfer*>(self)->watch(socket, what);
    // Returning 0 tells libcurl the socket request was taken.
    return 0;
}

int CurlTransfer::onTimer(CURLM*, long timeoutMs, void* self)
{
    auto* transfer = static_cast<CurlTransfer*>(self);
    // libcurl must not be called back into from here; the timer calls it from the event loop.
    if (timeoutMs < 0)
        transfer->timer_.stop();
    else
        transfer->timer_.start(static_cast<int>(std::min<long>(timeoutMs, 24L * 3600 * 1000)));
    return 0;
}

void CurlTransfer::watch(curl_socket_t socket, int what)
{
    // Erasing the Watch runs its destructor, which disables the notifiers and defers their
    // deletion.
    if (what == CURL_POLL_REMOVE) {
        watches_.erase(socket);
        return;
    }
    std::unique_ptr<Watch>& watch = watches_[socket];
    if (!watch)
        watch = std::make_unique<Watch>();
    // A notifier is made only once it is wanted, and later calls just enable or disable it. For
    // example, CURL_POLL_IN after CURL_POLL_INOUT keeps the read notifier active and disables the
    // write one.
    const auto notifierFor = [&](QSocketNotifier*& notifier, QSocketNotifier::Type type, int event, bool wanted) {
        if (!notifier) {
            if (!wanted)
                return;
            notifier = new QSocketNotifier(socket, type, this);
            // The socket and its direction are captured, so each notifier reports its own event to
            // libcurl.
            connect(notifier, &QSocketNotifier::activated, this, [this, socket, event] { act(socket, event); });
        }
        notifier->setEnabled(wanted);
    };
    notifierFor(watch->read, QSocketNotifier::Read, CURL_CSELECT_IN, what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    notifierFor(watch->write, QSocketNotifier::Write, CURL_CSELECT_OUT, what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
}

void CurlTransfer::act(curl_socket_t socket, int events)
{
    // Events that arrive after finishing or detaching are ignored, including ones already queued.
    if (!multi_ || finished_)
        return;
    int running = 0;
    // The count of running transfers is not used; completion is learned from the message queue
    // instead.
    curl_.multi_socket_action(multi_, socket, events, &running);
    finishIfDone();
}

void CurlTransfer::finishIfDone()
{
    std::optional<CURLcode> result;
    int left = 0;
    // All queued messages are drained. Only CURLMSG_DONE carries a result, and the last one read
    // is the one used.
    while (CURLMsg* message = curl_.multi_info_read(multi_, &left)) {
        if (message->msg == CURLMSG_DONE)
            result = message->data.result;
    }
    if (!result)
        return;
    finished_ = true;
    // Detaching before the callback means the callback may delete this transfer without libcurl
    // still holding its sockets or timer.
    detach();
    // Last, as the caller may end this transfer from within.
    if (Done done = std::exchange(done_, nullptr))
        done(*result);
}

} // namespace brisklet
