// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ConnectProbe.h"

#include "platform/Clock.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace brisklet {

// The probe does not destroy itself when it finishes. Its owner decides that, often from within
// `done`.
ConnectProbe::ConnectProbe(Clock& clock, QString host, QString port, std::chrono::milliseconds timeout,
                           std::function<void(Result)> done, QObject* parent)
    : QObject(parent), clock_(clock), host_(std::move(host)), port_(std::move(port)), timeout_(timeout), done_(std::move(done))
{
    // From the event loop, as promised, even when the answer is known at once.
    QTimer::singleShot(0, this, &ConnectProbe::begin);
}

// This closes the socket only when the probe is destroyed before it finished. finish() sets
// socket_ to -1, so the socket is never closed twice.
ConnectProbe::~ConnectProbe()
{
    if (socket_ >= 0)
        ::close(socket_);
}

void ConnectProbe::begin()
{
    // Only numeric ports resolve because of AI_NUMERICSERV, so a service name such as "http" gives
    // Silent. Either IPv4 or IPv6 may come back, and only the first address is tried.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const QByteArray host = host_.toUtf8();
    const QByteArray port = port_.trimmed().toUtf8();
    // An empty host, or text holding a NUL that would cut the C string short, counts as silence
    // and is never resolved.
    if (host.isEmpty() || host.contains('\0') || port.contains('\0')
        || ::getaddrinfo(host.constData(), port.constData(), &hints, &found) != 0 || !found)
        return finish(Result::Silent);
    // The socket is nonblocking, so connect returns at once, usually with EINPROGRESS.
    // Close-on-exec keeps the socket out of started children.
    socket_ = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int started = socket_ < 0 ? -1 : ::connect(socket_, found->ai_addr, found->ai_addrlen);
    // errno is saved before freeaddrinfo, which may change it.
    const int error = errno;
    ::freeaddrinfo(found);
    if (socket_ < 0)
        return finish(Result::Silent);
    // A connect can complete at once, for example to a local address; finish still reports from
    // the event loop because begin() itself runs from there.
    if (started == 0)
        return finish(Result::Answered);
    if (error != EINPROGRESS)
        return finish(Result::Silent);
    // The socket turns writable once the attempt ends, whether it succeeded or not; connected()
    // reads SO_ERROR to tell which.
    notifier_ = new QSocketNotifier(socket_, QSocketNotifier::Write, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ConnectProbe::connected);
    // The timeout races the notifier. Whichever comes first decides, because finish ignores every
    // later call. The call is tied to this probe, so it never fires after the probe is destroyed.
    clock_.callAfter(timeout_, this, [this] { finish(Result::Silent); });
}

void ConnectProbe::connected()
{
    int error = 0;
    socklen_t size = sizeof error;
    // An SO_ERROR of zero means connected. A refusal such as ECONNREFUSED, from a box that turns
    // the connection away, gives Silent.
    const bool ok = ::getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    finish(ok ? Result::Answered : Result::Silent);
}

void ConnectProbe::finish(Result result)
{
    if (over_)
        return;
    over_ = true;
    if (notifier_)
        notifier_->setEnabled(false);
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
    // Last: the one told may destroy this probe.
    const std::function<void(Result)> done = std::move(done_);
    done(result);
}

} // namespace brisklet
