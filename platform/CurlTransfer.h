// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/CurlLibrary.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

class QSocketNotifier;

namespace brisklet {

// One transfer driven by the program's event loop: libcurl says which sockets to watch and
// when to look again, Qt's socket notifiers and a timer tell it when that has come. Nothing
// blocks, so the window keeps going by itself while the reply is outstanding.
class CurlTransfer final : public QObject {
public:
    // Called once, from the event loop, with libcurl's result; never after abandon().
    using Done = std::function<void(CURLcode)>;

    CurlTransfer(const CurlLibrary& curl, CURL* easy, Done done);
    ~CurlTransfer() override;

    // Starts the transfer; false when libcurl cannot take it on.
    bool start();
    // Stops the transfer; done is not called.
    void abandon();
    bool isFinished() const { return finished_; }

private:
    struct Watch;

    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* socketData);
    static int onTimer(CURLM* multi, long timeoutMs, void* self);
    void watch(curl_socket_t socket, int what);
    void act(curl_socket_t socket, int events);
    void finishIfDone();
    void detach();

    const CurlLibrary& curl_;
    CURL* easy_;
    CURLM* multi_ = nullptr;
    QTimer timer_;
    std::map<curl_socket_t, std::unique_ptr<Watch>> watches_;
    Done done_;
    bool finished_ = false;
};

} // namespace brisklet
