// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>

namespace brisklet {

// The text a browser's innerText gives for a body element holding the HTML fragment:
// markup dropped, character references decoded, white space collapsed, line breaks
// where the rendering breaks lines.
QString htmlInnerText(const QString& html);

} // namespace brisklet
