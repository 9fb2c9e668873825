// SPDX-License-Identifier: GPL-2.0-or-later
// /web/session: the id goes into every later request's address, bounded.
#include "fuzz/Enigma2Fuzz.h"

using namespace brisklet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    readOrRefuse([&] { FUZZ_CHECK(enigma2::readSessionId(fuzzBytes(data, size), kFuzzWhat).size() <= enigma2::kMaxNameChars); });
    return 0;
}
