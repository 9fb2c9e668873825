// SPDX-License-Identifier: GPL-2.0-or-later
// /web/deviceinfo, the first request to any box: a yes or no, never a failure or a crash.
#include "fuzz/Enigma2Fuzz.h"

using namespace brisklet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    enigma2::isDeviceInfo(fuzzBytes(data, size));
    return 0;
}
