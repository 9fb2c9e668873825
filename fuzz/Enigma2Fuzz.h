// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// What every Enigma2 reader promises whatever a reply holds: it reads it into the model or
// refuses it with a Failure, nothing else; and what it keeps stays within the list and text limits.
#include "fuzz/FuzzTarget.h"
#include "platform/Failure.h"
#include "platform/ListLimit.h"
#include "receiver/Enigma2Reader.h"

inline const QString kFuzzWhat = QStringLiteral("http://192.168.0.5:80/web/x");

template <typename Read>
void readOrRefuse(Read read)
{
    try {
        read();
    } catch (const brisklet::Failure&) {
        // refused: malformed, declarations, too deep or too wide
    }
}

inline void checkName(const QString& name)
{
    FUZZ_CHECK(name.size() <= brisklet::enigma2::kMaxNameChars);
    FUZZ_CHECK(!name.contains(QLatin1Char('\n')) && !name.contains(QLatin1Char('\r')));
}
