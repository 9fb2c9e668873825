// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>
#include <new>
#include <exception>
#include <stdexcept>

namespace brisklet {

// A failed request, registry access, file operation or process start.
// It ends the handler it happens in; the handler's top reports it to the user.
// The text says what failed and where, and never carries a password.
class Failure : public std::runtime_error {
public:
    explicit Failure(const QString& what) : std::runtime_error(what.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// A request the user gave up waiting for (Escape). It fails like any other request, and
// whatever would have followed it in the handler is given up too.
class Cancelled : public Failure {
public:
    using Failure::Failure;
};

// A request that reached nobody: the connection was refused, or not made in time. A receiver
// in deep standby, switched off or away looks like this; one that answers badly does not.
class NoAnswer : public Failure {
public:
    using Failure::Failure;
};

// Any other exception a handler meets (memory exhausted, a library's own error) as a Failure,
// so it is reported like one and never ends the program.
inline Failure unexpectedFailure(const std::exception& error)
{
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return Failure(QStringLiteral("Not enough memory for this action"));
    return Failure(QStringLiteral("Unexpected error: %1").arg(QString::fromUtf8(error.what())));
}

// What an operation that ran on the event loop failed with, as the Failure to report.
inline Failure failureOf(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Failure& known) {
        return known;
    } catch (const std::exception& error) {
        return unexpectedFailure(error);
    } catch (...) {
        return Failure(QStringLiteral("Unexpected error"));
    }
}

} // namespace brisklet
