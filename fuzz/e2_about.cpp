// SPDX-License-Identifier: GPL-2.0-or-later
// /web/about, asked once per connection to learn the box's MAC address.
#include "fuzz/Enigma2Fuzz.h"
#include "platform/MacAddress.h"

using namespace brisklet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    readOrRefuse([&] {
        const QString mac = enigma2::readLanMac(fuzzBytes(data, size), kFuzzWhat);
        FUZZ_CHECK(mac.size() <= enigma2::kMaxNameChars);
        if (const std::optional<QString> usable = usableMacAddress(mac))
            FUZZ_CHECK(usable->size() == 17 && parseMacAddress(*usable));
    });
    return 0;
}
