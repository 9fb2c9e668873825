// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/TranscodeLists.h"

namespace brisklet {

// Built once on the first call and handed out by reference. The number after each list is the
// zero-based initialRow, e.g. 4 selects "asf" for encapsulation, 8 selects "128" for video bit
// rate and 1 selects "2" channels.
const std::array<OptionList, 7>& transcodeOptionLists()
{
    static const std::array<OptionList, 7> lists{{
        {{"ts", "ps", "mpeg1", "ogg", "asf", "mp4", "mov", "wav", "raw"}, 4},
        {{"mp1v", "mp2v", "mp4v", "DIV1", "DIV2", "DIV3", "H263", "h264", "I263", "WMV1", "WMV2", "MJPEG", "theo"}, 5},
        {{"3072", "2048", "1024", "768", "512", "384", "256", "192", "128", "96", "64", "32", "16"}, 8},
        {{"0.25", "0.5", "0.75", "1", "1.25", "1.50", "1.75", "2"}, 1},
        {{"mpga", "mp2a", "mp3", "mp4a", "a52", "vorb", "flac", "spx", "s16l", "fl32"}, 2},
        {{"512", "256", "192", "128", "96", "64", "32", "16"}, 5},
        {{"1", "2", "4", "6"}, 1},
    }};
    return lists;
}

const OptionList& outputMethodList()
{
    // Row 0, so "http" is selected at start-up.
    static const OptionList list{{"http", "mmsh", "udp", "rtp"}, 0};
    return list;
}

} // namespace brisklet
