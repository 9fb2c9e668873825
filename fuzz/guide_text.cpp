// SPDX-License-Identifier: GPL-2.0-or-later
// A guide page of up to 1 MiB, any shape: it becomes text, and the guide box's text is bounded.
#include "fuzz/FuzzTarget.h"
#include "platform/HtmlText.h"
#include "platform/TextCodec.h"
#include "receiver/Epg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > static_cast<std::size_t>(brisklet::kMaxGuidePageBytes))
        return 0; // refused before it is parsed
    const QString text = brisklet::htmlInnerText(brisklet::decodeText(fuzzBytes(data, size)));
    FUZZ_CHECK(brisklet::guideBoxText(text).size() <= brisklet::kMaxGuideBoxChars + 1);
    return 0;
}
