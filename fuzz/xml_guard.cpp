// SPDX-License-Identifier: GPL-2.0-or-later
// Any reply: whatever the guard lets through, the XML parser reads without a document type,
// without entity references, no deeper than the depth limit and with no element over the
// attribute limit: the guard and the parser agree on where markup is.
#include "fuzz/FuzzTarget.h"
#include "receiver/XmlGuard.h"

#include <QXmlStreamReader>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray reply = fuzzBytes(data, size);
    if (brisklet::xmlReplyFault(reply))
        return 0;
    QXmlStreamReader reader(reply);
    int depth = 0;
    while (!reader.atEnd() && !reader.hasError()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        FUZZ_CHECK(token != QXmlStreamReader::DTD && token != QXmlStreamReader::EntityReference);
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            FUZZ_CHECK(depth <= brisklet::kMaxXmlDepth);
            FUZZ_CHECK(reader.attributes().size() + reader.namespaceDeclarations().size() <= brisklet::kMaxXmlAttributes);
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return 0;
}
