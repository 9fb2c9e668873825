// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

class QStyle;
class QWidget;

namespace brisklet {

// The application's style, but with a frame's border drawn as an etched line, dark and white,
// that shows on the window's mid grey (the usual soft border vanishes there).
// The style belongs to `frame`.
void giveVisibleBorder(QWidget* frame);

} // namespace brisklet
