// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace brisklet {

// No receiver nests its replies more than a few levels deep or gives an element more than a
// handful of attributes; far beyond either, a reply is hostile or broken.
inline constexpr int kMaxXmlDepth = 64;
inline constexpr int kMaxXmlAttributes = 64;

// Why an XML reply must not reach the XML parser, or nothing when it may. Refused: a document
// type or any other markup declaration (entities could expand without bound), elements nested
// deeper than kMaxXmlDepth, a start tag with more than kMaxXmlAttributes attributes (the parser
// checks them pairwise), a NUL byte or a declared encoding that is not ASCII-based (either
// would hide markup from this byte-wise reading). Comments, CDATA sections, processing
// instructions and quoted attribute values are skipped as the parser skips them.
// One pass over the bytes: linear in the reply's length, constant memory.
std::optional<QString> xmlReplyFault(QByteArrayView reply);

// Throws Failure "The reply of <what> is malformed: <fault>" when xmlReplyFault finds one.
void checkXmlReply(QByteArrayView reply, const QString& what);

} // namespace brisklet
