#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace brisklet {

// Bytes from the receiver or the cache file become text: UTF-8 when they are valid UTF-8,
// otherwise Latin-1, byte for byte. Nothing is ever replaced.
QString decodeText(const QByteArray& bytes);

// Text written to disk: Latin-1 when every character fits, otherwise UTF-8, so text read
// with decodeText() is written back as it came.
QByteArray encodeText(const QString& text);

} // namespace brisklet
