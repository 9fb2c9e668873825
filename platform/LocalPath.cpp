// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/LocalPath.h"

namespace brisklet {

namespace {

// A byte that begins no well-formed sequence becomes one character in U+DC80 to U+DCFF: a Latin-1
// 0xE9 becomes U+DCE9. Only bytes from 0x80 upward can be malformed, so this range is enough.
constexpr char16_t kEscapeBase = 0xDC00;

// The length of the well-formed UTF-8 sequence at `i`, or 0 when there is none.
int utf8SequenceAt(const QByteArray& bytes, qsizetype i)
{
    const auto byte = [&](qsizetype at) { return static_cast<unsigned char>(bytes[at]); };
    const unsigned char lead = byte(i);
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80)
        return 1;
    // Bare continuation bytes 0x80 to 0xBF, the overlong leads C0 and C1, and leads from F5 upward
    // fall through to 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0 the second byte must be at least A0, which shuts out overlong forms. After ED
        // it must be at most 9F: encoded surrogates are escaped byte by byte, so they cannot be
        // confused with the escapes.
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED) // no surrogates: they are the escapes
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the name is malformed, and each of its bytes gets escaped.
    if (i + length > bytes.size())
        return 0;
    if (byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (int k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    return length;
}

} // namespace

QString pathFromLocal(const QByteArray& bytes)
{
    QString path;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const int length = utf8SequenceAt(bytes, i);
        if (length == 0) {
            // Only the lead byte is escaped here; the bytes after it are examined again on their
            // own.
            path += QChar(char16_t(kEscapeBase + static_cast<unsigned char>(bytes[i])));
            ++i;
        } else {
            path += QString::fromUtf8(bytes.constData() + i, length);
            i += length;
        }
    }
    return path;
}

QByteArray localPath(const QString& path)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path[i].unicode();
        // Only the escape range turns back into single bytes, so U+DCE9 gives 0xE9 again.
        if (c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF) {
            bytes += static_cast<char>(c - kEscapeBase);
        } else if (QChar::isHighSurrogate(c) && i + 1 < path.size() && path[i + 1].isLowSurrogate()) {
            bytes += path.mid(i, 2).toUtf8();
            ++i;
        } else {
            bytes += QString(QChar(c)).toUtf8();
        }
    }
    return bytes;
}

} // namespace brisklet
