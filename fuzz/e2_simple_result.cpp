// SPDX-License-Identifier: GPL-2.0-or-later
// /web/timeraddbyeventid and the other commands' answers: the box's text shown as one line.
#include "fuzz/Enigma2Fuzz.h"

using namespace brisklet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    readOrRefuse([&] {
        const enigma2::SimpleResult result = enigma2::readSimpleResult(fuzzBytes(data, size), kFuzzWhat);
        checkName(result.text);
    });
    return 0;
}
