// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/TextCodec.h"

#include <QStringDecoder>

namespace brisklet {

QString decodeText(const QByteArray& bytes)
{
    // A leading byte-order mark stays in the text, so that it is written back too.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

QByteArray encodeText(const QString& text)
{
    // Characters past Latin-1 become "?" here, and Latin-1 bytes that happen to form valid
    // UTF-8 (a name encoded twice, say) would read back as other text: UTF-8 for both.
    const QByteArray latin1 = text.toLatin1();
    if (decodeText(latin1) == text)
        return latin1;
    return text.toUtf8();
}

} // namespace brisklet
