// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace brisklet {

// Bytes from the receiver or the cache file become text: UTF-8 when they are valid UTF-8,
// otherwise Latin-1, byte for byte. Nothing is ever replaced.
QString decodeText(const QByteArray& bytes);

// Text written to disk: Latin-1 when those bytes read back with decodeText() as the same
// text, otherwise UTF-8, so decodeText() always gives the text back unchanged. A Latin-1
// file, or a UTF-8 one holding a character past Latin-1, is written back as it came.
QByteArray encodeText(const QString& text);

} // namespace brisklet
