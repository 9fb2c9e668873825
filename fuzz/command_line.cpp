// SPDX-License-Identifier: GPL-2.0-or-later
// A registered player command as the registry or a desktop entry gives it: split like Windows
// splits one. Splitting never yields more arguments than the line has characters plus one.
#include "fuzz/FuzzTarget.h"
#include "platform/ProcessStarter.h"
#include "platform/TextCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString line = brisklet::decodeText(fuzzBytes(data, size));
    const QStringList arguments = brisklet::splitCommandLine(line);
    FUZZ_CHECK(arguments.size() <= line.size() + 1);
    for (const QString& argument : arguments)
        FUZZ_CHECK(argument.size() <= line.size());
    return 0;
}
