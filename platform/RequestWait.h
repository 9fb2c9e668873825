// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>

namespace brisklet {

// What the program does while a request waits for its reply: the window keeps painting, and
// the user may abandon the request. A request without one simply blocks.
class RequestWait {
public:
    virtual ~RequestWait() = default;

    // A request to `address` (host and port as typed, never credentials) has started.
    virtual void begin(const QString& address) = 0;
    // Called every few tens of milliseconds while the reply is outstanding: handles what must
    // not wait (painting, the clock). False abandons the request.
    virtual bool keepWaiting() = 0;
    // The request has ended, however.
    virtual void end() = 0;
};

} // namespace brisklet
