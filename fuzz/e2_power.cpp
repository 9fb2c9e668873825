// SPDX-License-Identifier: GPL-2.0-or-later
// /web/powerstate, asked on every guide click.
#include "fuzz/Enigma2Fuzz.h"

using namespace brisklet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    readOrRefuse([&] { enigma2::readPowerState(fuzzBytes(data, size), kFuzzWhat); });
    return 0;
}
