// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

namespace brisklet {

// The help shown in Text6: ten lines, each ended by CR LF. The blanks before four of the
// line breaks belong to the text.
inline constexpr char kHelpText[] =
    "* Put in the IP-adress of your DB.\r\n"
    "* Click on \"Fill Channel List\" to see all user \r\n"
    "bouquets.\r\n"
    "* Double-click one of the bouquets to see the \r\n"
    "channels.\r\n"
    "* Double-click channelname to change to this \r\n"
    "channel.\r\n"
    "* Stream and transcode buttons work as in prev. \r\n"
    "version\r\n"
    "* Click language to set language preferences\r\n";

} // namespace brisklet
