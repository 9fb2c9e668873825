// SPDX-License-Identifier: GPL-2.0-or-later
// Bytes from the receiver or a file become text, and text written to disk reads back the same.
#include "fuzz/FuzzTarget.h"
#include "platform/TextCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    const QString text = brisklet::decodeText(bytes);
    FUZZ_CHECK(text.size() <= bytes.size());
    FUZZ_CHECK(brisklet::decodeText(brisklet::encodeText(text)) == text);
    return 0;
}
