// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The process's peak resident memory, read from /proc, for benchmarks that report what a shape
// of input cost.

#include <QByteArray>
#include <QFile>

namespace brisklet::bench {

// Starts a new peak from the memory resident now.
inline void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The peak resident memory since the last reset, in MB; -1 when it cannot be read.
inline double peakMemoryMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

} // namespace brisklet::bench
