// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace brisklet {

// A browser stops nesting elements this deep: anything deeper is laid beside the deepest one.
inline constexpr int kMaxHtmlNesting = 512;

// Rewrites an HTML fragment (UTF-8) into markup that renders to the same text but that an
// HTML5 parser turns into a tree in linear time and memory, whatever the fragment's shape:
// - every element it keeps is closed explicitly, in order, and none nests deeper than
//   kMaxHtmlNesting;
// - inline formatting (b, i, a, font, ...) is dropped, as it never changes the text, so the
//   parser has no formatting elements to reopen;
// - attributes are dropped but for `hidden`, the only one the text depends on;
// - comments, declarations, scripts, styles, titles, text areas and SVG or MathML content are
//   left out; xmp and plaintext become pre with their text escaped.
// Runs in time linear in the input (times the nesting limit at worst).
QByteArray boundedHtml(QByteArrayView html);

} // namespace brisklet
