// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver/XmlGuard.h"

#include "platform/Failure.h"

#include <algorithm>
#include <array>

namespace brisklet {

namespace {

// Encodings in which every byte below 0x80 is the ASCII character, so markup read byte-wise
// here is the markup the parser reads.
constexpr std::array kAsciiBasedEncodings = {"utf-8", "utf8", "us-ascii", "ascii", "iso-8859-1",
                                             "latin1", "iso-8859-15", "windows-1252"};

bool isSpace(char byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

// The position just past the first `terminator` at or after `from`, or the end of the reply when
// none follows (the parser then reports the reply as truncated).
qsizetype pastTerminator(QByteArrayView reply, qsizetype from, QByteArrayView terminator)
{
    // Found by its last byte (a memchr), so long runs of its other bytes cost no more than any text.
    const char last = terminator.back();
    const qsizetype lead = terminator.size() - 1;
    for (qsizetype at = reply.indexOf(last, from + lead); at >= 0; at = reply.indexOf(last, at + 1)) {
        if (reply.sliced(at - lead, lead) == terminator.first(lead))
            return at + 1;
    }
    return reply.size();
}

// The encoding an XML declaration (<?xml ... ?>, given whole) names, empty when it names none.
QByteArrayView declaredEncoding(QByteArrayView declaration)
{
    qsizetype at = declaration.indexOf("encoding");
    if (at < 0)
        return {};
    at += qsizetype(sizeof("encoding") - 1);
    while (at < declaration.size() && (isSpace(declaration[at]) || declaration[at] == '='))
        ++at;
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\''))
        return {};
    const qsizetype end = declaration.indexOf(declaration[at], at + 1);
    return end < 0 ? declaration.sliced(at + 1) : declaration.sliced(at + 1, end - at - 1);
}

std::optional<QString> declarationFault(QByteArrayView declaration)
{
    const QByteArrayView encoding = declaredEncoding(declaration);
    if (encoding.isEmpty())
        return std::nullopt;
    for (const char* known : kAsciiBasedEncodings) {
        if (encoding.compare(QByteArrayView(known), Qt::CaseInsensitive) == 0)
            return std::nullopt;
    }
    return QStringLiteral("it declares the encoding \"%1\"").arg(QString::fromLatin1(encoding.first(std::min<qsizetype>(encoding.size(), 40))));
}

struct StartTag {
    qsizetype end = 0;   // just past its '>'
    int attributes = 0;  // its '=' signs outside quoted values
    bool empty = false;  // <name ... />: opens nothing
};

// The start tag whose name begins at `from`: quoted values may hold '>', '<' and '='.
StartTag scanStartTag(QByteArrayView reply, qsizetype from)
{
    StartTag tag;
    char lastOutsideQuotes = 0;
    for (qsizetype at = from; at < reply.size(); ++at) {
        const char byte = reply[at];
        if (byte == '"' || byte == '\'') {
            const qsizetype closing = reply.indexOf(byte, at + 1);
            if (closing < 0)
                break;
            at = closing;
            lastOutsideQuotes = byte;
        } else if (byte == '>') {
            tag.end = at + 1;
            tag.empty = lastOutsideQuotes == '/';
            return tag;
        } else if (byte == '=') {
            ++tag.attributes;
            lastOutsideQuotes = byte;
        } else if (!isSpace(byte)) {
            lastOutsideQuotes = byte;
        }
    }
    tag.end = reply.size();
    return tag;
}

} // namespace

std::optional<QString> xmlReplyFault(QByteArrayView reply)
{
    if (reply.contains('\0'))
        return QStringLiteral("it holds a NUL byte");
    int depth = 0;
    for (qsizetype at = reply.indexOf('<'); at >= 0; at = reply.indexOf('<', at)) {
        const char kind = at + 1 < reply.size() ? reply[at + 1] : '\0';
        if (kind == '/') { // an end tag: no quotes in it
            if (depth > 0)
                --depth;
            const qsizetype close = reply.indexOf('>', at + 2);
            at = close < 0 ? reply.size() : close + 1;
        } else if (kind == '?') {
            const qsizetype end = pastTerminator(reply, at + 2, "?>");
            const QByteArrayView instruction = reply.sliced(at, end - at);
            if (instruction.startsWith("<?xml") && instruction.size() > 5 && isSpace(instruction[5])) {
                if (std::optional<QString> fault = declarationFault(instruction))
                    return fault;
            }
            at = end;
        } else if (kind == '!') {
            const QByteArrayView markup = reply.sliced(at);
            if (markup.startsWith("<!--"))
                at = pastTerminator(reply, at + 4, "-->");
            else if (markup.startsWith("<![CDATA["))
                at = pastTerminator(reply, at + 9, "]]>");
            else if (markup.startsWith("<!DOCTYPE"))
                return QStringLiteral("it declares a document type");
            else if (markup.startsWith("<!ENTITY"))
                return QStringLiteral("it declares an entity");
            else
                return QStringLiteral("it holds a markup declaration");
        } else {
            const StartTag tag = scanStartTag(reply, at + 1);
            if (tag.attributes > kMaxXmlAttributes)
                return QStringLiteral("an element has more than %1 attributes").arg(kMaxXmlAttributes);
            if (!tag.empty && ++depth > kMaxXmlDepth)
                return QStringLiteral("its elements nest deeper than %1").arg(kMaxXmlDepth);
            at = tag.end;
        }
    }
    return std::nullopt;
}

void checkXmlReply(QByteArrayView reply, const QString& what)
{
    if (const std::optional<QString> fault = xmlReplyFault(reply))
        throw Failure(QStringLiteral("The reply of %1 is malformed: %2").arg(what, *fault));
}

} // namespace brisklet
