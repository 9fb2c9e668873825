// SPDX-License-Identifier: GPL-2.0-or-later
// Replies refused before the XML parser sees them: a table of the shapes real receivers send
// beside the hostile ones, each with the fault named, and the 16 MiB shapes read in one pass.

#include "platform/Failure.h"
#include "receiver/XmlGuard.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace brisklet;

namespace {

// Concatenates `times` copies of `piece` to build floods and deep nests; for example,
// repeated("<a>", 3) gives "<a><a><a>", and a count of 0 gives an empty array.
QByteArray repeated(const char* piece, int times)
{
    return QByteArray(piece).repeated(times);
}

// Opens `depth` elements and then closes them all, so the deepest nesting is exactly `depth`;
// nested(2) is "<e><e></e></e>".
QByteArray nested(int depth)
{
    return repeated("<e>", depth) + repeated("</e>", depth);
}

// Builds one start tag with attributes a0 to a(count-1), each set to "1"; withAttributes(2) gives
// <e2powerstate a0="1" a1="1">. The body is an ordinary power-state reply, so only the attribute
// count can be at fault.
QByteArray withAttributes(int count)
{
    QByteArray tag = "<e2powerstate";
    for (int i = 0; i < count; ++i)
        tag += " a" + QByteArray::number(i) + "=\"1\"";
    return tag + "><e2instandby>true</e2instandby></e2powerstate>";
}

const char* const kOpenWebifServices =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<e2servicelist>\n\t<e2service>\n"
    "\t\t<e2servicereference>1:0:19:283D:3FB:1:C00000:0:0:0:</e2servicereference>\n"
    "\t\t<e2servicename>Sat Plus &amp; Gold</e2servicename>\n\t</e2service>\n</e2servicelist>\n";
const char* const kDreamPowerState =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- Copyright (C) 2005-2011 Team -->\n"
    "<e2powerstate>\n\t<e2instandby>true\n\t</e2instandby>\n</e2powerstate>";
const char* const kEntityBomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaaaaaaaa\">]>\n"
                                "<e2servicelist><e2service><e2servicename>&a;&a;&a;</e2servicename></e2service></e2servicelist>";

} // namespace

TEST(XmlGuard, RefusesDeclarationsDepthAndAttributeFloodsOnly)
{
    // One reply and the fault it must be refused for.
    struct Case {
        const char* name;
        QByteArray reply;
        // A fragment that the fault message must contain, not the whole message; this lets "nest
        // deeper" match both limits of the depth check.
        const char* fault; // nullptr: accepted
    };
    // The cases pin two rules. Markup inside comments, CDATA, processing instructions and quoted
    // values counts neither as a declaration nor as nesting. The limits are inclusive, with 64
    // levels or attributes accepted and 65 refused. Truncated input that ends inside a comment or
    // tag is not a fault by itself, and a Latin-1 declaration is accepted while UTF-7 and NUL
    // bytes are refused.
    const Case cases[] = {
        {"openwebif_services", kOpenWebifServices, nullptr},
        {"dream_power_state_with_comment", kDreamPowerState, nullptr},
        {"empty", QByteArray(), nullptr},
        {"html_401_page", "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n<html><head><title>401", "document type"},
        {"entity_bomb", kEntityBomb, "document type"},
        {"entity_alone", "<e2servicelist><!ENTITY a \"b\"></e2servicelist>", "an entity"},
        {"element_declaration", "<e2servicelist><!ELEMENT a ANY></e2servicelist>", "markup declaration"},
        {"lower_case_doctype", "<!doctype x><e/>", "markup declaration"},
        {"doctype_in_comment", "<e2servicelist><!-- <!DOCTYPE x> <a><a><a> --></e2servicelist>", nullptr},
        {"doctype_in_cdata", "<e2servicename><![CDATA[<!ENTITY a \"b\"> <x>]]></e2servicename>", nullptr},
        {"doctype_in_instruction", "<?php echo '<!DOCTYPE x>'; ?><e/>", nullptr},
        {"markup_in_quotes", "<e2service name=\"a > b <!DOCTYPE x> <c>\" other='<d>'>text</e2service>", nullptr},
        {"equals_in_quotes", "<e " + repeated("a=\"=====\" ", 64) + "/>", nullptr},
        {"depth_64", nested(64), nullptr},
        {"depth_65", nested(65), "nest deeper than 64"},
        {"unclosed_80000", repeated("<a>", 80'000), "nest deeper than 64"},
        {"unclosed_inside_name", "<e2servicelist><e2service><e2servicename>" + repeated("<b>", 80'000), "nest deeper"},
        {"many_siblings", "<l>" + repeated("<e><n>x</n></e>", 100'000) + "</l>", nullptr},
        {"empty_elements_do_not_nest", "<l>" + repeated("<e/><f a='1' />", 1000) + "</l>", nullptr},
        {"attributes_64", withAttributes(64), nullptr},
        {"attributes_65", withAttributes(65), "more than 64 attributes"},
        {"attributes_40000", withAttributes(40'000), "more than 64 attributes"},
        {"utf16_document", QByteArray("<\0e\0/\0>\0", 8), "NUL byte"},
        {"encoding_utf7", "<?xml version=\"1.0\" encoding=\"UTF-7\"?>+ADw-!DOCTYPE x+AD4-", "encoding \"UTF-7\""},
        {"encoding_latin1", "<?xml version='1.0' encoding='ISO-8859-1'?><e>\xe4</e>", nullptr},
        {"truncated_comment", "<e><!-- <f><f><f>", nullptr},
        {"comment_opener_closes_nothing", "<e><!-->" + nested(65) + "--></e>", nullptr},
        {"terminators_in_runs", "<e><!----" + repeated("-", 1000) + "--->" + repeated("]", 1000) + "<![CDATA[]]]]>" + "</e>", nullptr},
        {"truncated_start_tag", "<e a=\"<<<", nullptr},
    };
    for (const Case& c : cases) {
        // Names the failing case in each expectation's output, since every case runs in this one
        // test.
        SCOPED_TRACE(c.name);
        const std::optional<QString> fault = xmlReplyFault(c.reply);
        if (c.fault == nullptr) {
            EXPECT_EQ(fault, std::nullopt);
        } else {
            // ASSERT ends the whole test when no fault is reported, because the next line
            // dereferences the optional.
            ASSERT_TRUE(fault.has_value());
            // Prints the full message when the expected fragment is missing from it.
            EXPECT_TRUE(fault->contains(QString::fromUtf8(c.fault))) << fault->toStdString();
        }
    }
}

TEST(XmlGuard, ReadsSixteenMebibytesInOnePass)
{
    // 16 * 1024 * 1024 = 16777216 bytes; each shape below is about this size and must pass in
    // reasonable time.
    constexpr int kSixteenMebibytes = 16 * 1024 * 1024;
    // Shapes that make a quadratic scan take minutes: one long quoted value full of '>',
    // one comment never closed, a flood of closed elements, a flood of quotes in one tag.
    const QByteArray longValue = "<e a=\"" + QByteArray(kSixteenMebibytes, '>') + "\"/>";
    // Every '>' sits inside a quoted value, so none of them closes the tag.
    EXPECT_EQ(xmlReplyFault(longValue), std::nullopt);
    const QByteArray openComment = "<e><!--" + QByteArray(kSixteenMebibytes, '-');
    // A comment that never closes is not a fault, as in truncated_comment above.
    EXPECT_EQ(xmlReplyFault(openComment), std::nullopt);
    // "<e>&amp;</e>" is 12 bytes, so 16777216 / 12 = 1398101 copies stay just under 16 MiB; every
    // element closes, so the depth never exceeds 1.
    const QByteArray closedElements = repeated("<e>&amp;</e>", kSixteenMebibytes / 12);
    EXPECT_EQ(xmlReplyFault(closedElements), std::nullopt);
    // "''" is 2 bytes, giving 8388608 empty quoted runs inside one start tag.
    const QByteArray quotes = "<e " + repeated("''", kSixteenMebibytes / 2) + ">";
    EXPECT_EQ(xmlReplyFault(quotes), std::nullopt);
}

TEST(XmlGuard, CheckNamesTheRequestAndTheFault)
{
    // checkXmlReply returns quietly on an accepted reply and throws Failure on a refused one.
    EXPECT_NO_THROW(checkXmlReply(kOpenWebifServices, QStringLiteral("/web/getservices")));
    try {
        checkXmlReply(kEntityBomb, QStringLiteral("/web/getservices"));
        // Reached only when checkXmlReply returns instead of throwing.
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        // The message joins the request path with the fault found by xmlReplyFault.
        EXPECT_EQ(failure.message(), QStringLiteral("The reply of /web/getservices is malformed: it declares a document type"));
    }
}
