// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

class QFont;
class QPlainTextEdit;
class QWidget;

namespace brisklet {

// The font of both windows: the desktop's own family at the 8-point size the layout was drawn
// for, or, when that family has no Latin letters, a common sans serif.
QFont designFont();

// Whether the caption of a label, check box or button shows whole inside the control in `font`.
bool captionFits(const QWidget* control, const QFont& font);

// Narrows the captions of the window's labels, check boxes and buttons, all by the same degree,
// just enough that each fits its control: a wide desktop font keeps the layout's places and sizes
// without cutting a caption. Text boxes and lists keep the design font.
void fitCaptions(QWidget* window);

// Narrows the font of a box of fixed text (the help) so that each of its lines fits the box's
// width without wrapping, in the same steps as the captions.
void fitFixedText(QPlainTextEdit* box);

} // namespace brisklet
