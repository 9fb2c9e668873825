# SPDX-License-Identifier: GPL-2.0-or-later
# cmake -DINPUT=<clip.ts> -DOUTPUT=<file.cpp> -P EmbedClip.cmake
# Writes the clip's bytes as the array behind streamClip().
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT} by EmbedClip.cmake.
#include \"sim/StreamClip.h\"

namespace brisklet::sim {

namespace {
const std::uint8_t kClip[] = {${bytes}};
}

std::span<const std::uint8_t> streamClip()
{
    return kClip;
}

} // namespace brisklet::sim
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
