// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/HtmlText.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace brisklet;

namespace {

// Reads the browser-made cases from the fixture. A file that cannot be opened gives an empty
// array, and so does one that is not a JSON object holding a cases array.
QJsonArray browserCases()
{
    // The harness names the source folder; the build's own is the fallback when run by hand.
    const QString source = QStringLiteral(BRISKLET_TEST_SOURCE_DIR);
    QFile file(source + QStringLiteral("/tests/fixtures/inner-text-cases.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("cases")).toArray();
}

} // namespace

// What a browser gives for each fragment, read from a real one.
TEST(HtmlInnerText, RendersLikeABrowser)
{
    const QJsonArray cases = browserCases();
    // A fixed count of 14 makes a missing, unreadable or shortened fixture fail here instead of
    // passing with no case checked.
    ASSERT_EQ(cases.size(), 14) << "fixture missing or changed";
    for (const QJsonValue& value : cases) {
        const QJsonObject row = value.toObject();
        // Names the case, from its name field, in any failure reported during this pass.
        SCOPED_TRACE(row.value(QStringLiteral("name")).toString().toStdString());
        // Each row holds the fragment under html and the browser's rendering under text.
        EXPECT_EQ(htmlInnerText(row.value(QStringLiteral("html")).toString()), row.value(QStringLiteral("text")).toString());
    }
}

// Hand-written cases beyond the fixture. Empty and markup-only input give empty text; hidden
// content is dropped, as are iframe, template and form-field content; unclosed and stray tags are
// accepted.
TEST(HtmlInnerText, FurtherRenderingRules)
{
    struct Case {
        const char* name;
        QString html;
        QString text;
    };
    // Worked examples: inside pre the two spaces and the newline stay, and the block's end puts d
    // on its own line. h3 then p gives a blank line between them. Each option of a select takes a
    // line of its own.
    const Case cases[] = {
        {"empty", QString(), QString()},
        {"markup_only", QStringLiteral("<div><span></span></div>"), QString()},
        {"pre_keeps_white_space", QStringLiteral("<pre>a  b\n c</pre>d"), QStringLiteral("a  b\n c\nd")},
        {"hidden_attribute", QStringLiteral("a<span hidden>secret</span>b"), QStringLiteral("ab")},
        {"iframe_and_template_dropped", QStringLiteral("a<iframe>x</iframe><template>t</template>b"), QStringLiteral("ab")},
        {"unclosed_markup_accepted", QStringLiteral("<b>20:15 <i>News"), QStringLiteral("20:15 News")},
        {"stray_closing_tags", QStringLiteral("</p></div>text"), QStringLiteral("text")},
        {"heading_then_paragraph", QStringLiteral("<h3>Ch</h3><p>20:15 A</p>"), QStringLiteral("Ch\n\n20:15 A")},
        {"non_ascii_kept", QStringLiteral("Sch\u00f6ne &uuml;bersicht \u20ac"), QStringLiteral("Sch\u00f6ne \u00fcbersicht \u20ac")},
        {"letter_case_kept", QStringLiteral("<p>no EPG available</p>"), QStringLiteral("no EPG available")},
        {"button_caption_shown", QStringLiteral("Record <button>Now</button> or later"),
         QStringLiteral("Record Now or later")},
        {"drop_down_options_on_lines", QStringLiteral("Day<select><option>Mon</option><option>Tue</option></select>end"),
         QStringLiteral("Day\nMon\nTue\nend")},
        {"map_content_shown", QStringLiteral("a<map name=\"m\">b<area href=\"x\"></map>c"), QStringLiteral("abc")},
        {"form_fields_show_nothing", QStringLiteral("a<input value=\"v\"><textarea>t</textarea>b"), QStringLiteral("ab")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(htmlInnerText(c.html), c.text);
    }
}

// Markup rewritten before parsing keeps its text, whatever its shape or depth.
TEST(HtmlInnerText, HostileShapesKeepTheirText)
{
    // Builds long or deep inputs from one piece; repeat of "<div>a" 600 times is 600 nested divs,
    // each starting with a.
    const auto repeat = [](const QString& piece, int times) { return piece.repeated(times); };
    struct Case {
        const char* name;
        QString html;
        QString text;
    };
    // Worked numbers: 600 nested divs each holding a give 600 lines, so 599 line breaks. 3000
    // header cells in one row give 3000 x's joined by 2999 tabs. 100000 balanced bold tags leave
    // only x. 5000 spans still yield deep. 600 empty divs before a and 300 div-p pairs before b
    // collapse to a single blank line between them.
    const Case cases[] = {
        {"nesting_past_the_limit_keeps_every_line", repeat(QStringLiteral("<div>a"), 600),
         repeat(QStringLiteral("a\n"), 599) + QStringLiteral("a")},
        {"nested_lists_past_the_limit", repeat(QStringLiteral("<ul><li>a"), 400),
         repeat(QStringLiteral("a\n"), 399) + QStringLiteral("a")},
        {"empty_blocks_past_the_limit_give_one_break", repeat(QStringLiteral("<div>"), 600) + QStringLiteral("a") + repeat(QStringLiteral("<div><p>"), 300) + QStringLiteral("b"),
         QStringLiteral("a\n\nb")},
        {"deep_text_survives", repeat(QStringLiteral("<span>"), 5000) + QStringLiteral("deep"), QStringLiteral("deep")},
        {"balanced_formatting", repeat(QStringLiteral("<b>"), 100000) + QStringLiteral("x") + repeat(QStringLiteral("</b>"), 100000),
         QStringLiteral("x")},
        {"unclosed_paragraphs", repeat(QStringLiteral("<p>x"), 3), QStringLiteral("x\n\nx\n\nx")},
        {"long_row_of_heads", QStringLiteral("<table><tr>") + repeat(QStringLiteral("<th>x"), 3000),
         repeat(QStringLiteral("x\t"), 2999) + QStringLiteral("x")},
        {"rows_across_sections", QStringLiteral("<table><thead><tr><td>a</td></tr></thead><tbody><tr><td>b</td></tr></tbody></table>c"),
         QStringLiteral("a\nb\nc")},
        {"list_items_close_each_other", QStringLiteral("<ul><li>a<li>b</ul>c"), QStringLiteral("a\nb\nc")},
        {"reopened_formatting_across_blocks", QStringLiteral("<b id=1><i id=2>a<div>b</div><p>c"), QStringLiteral("a\nb\n\nc")},
        {"formatting_misnested_with_a_block", QStringLiteral("<b>1<p>2</b>3</p>"), QStringLiteral("1\n\n23")},
        {"hidden_formatting_element", QStringLiteral("a<b hidden class=x>secret</b>c"), QStringLiteral("ac")},
        {"reference_not_joined_across_dropped_tag", QStringLiteral("&not<b>in"), QStringLiteral("\u00acin")},
        {"script_holding_markup", QStringLiteral("a<script>if (x<y) '<div>'</script>b"), QStringLiteral("ab")},
        {"comment_holding_markup", QStringLiteral("a<!-- <div> -- -->b"), QStringLiteral("ab")},
        {"xmp_shows_markup_as_text", QStringLiteral("<xmp><b>x</b> &amp;</xmp>"), QStringLiteral("<b>x</b> &amp;")},
        {"plaintext_runs_to_the_end", QStringLiteral("a<plaintext><p>b"), QStringLiteral("a\n<p>b")},
        {"svg_content_hidden", QStringLiteral("a<svg><text>t</text></svg>b"), QStringLiteral("ab")},
        {"html_inside_svg_ends_it", QStringLiteral("<svg><text>t<p>shown"), QStringLiteral("shown")},
        {"lone_less_than_is_text", QStringLiteral("1 < 2 <3"), QStringLiteral("1 < 2 <3")},
        {"tag_cut_off_by_the_end", QStringLiteral("a<div class=\"x"), QStringLiteral("a")},
        {"stray_end_paragraph_breaks", QStringLiteral("a</p>b"), QStringLiteral("a\n\nb")},
    };
    for (const Case& c : cases) {
        // Each comparison carries its case name, so a failure among these large inputs points at
        // its row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(htmlInnerText(c.html), c.text);
    }
}
