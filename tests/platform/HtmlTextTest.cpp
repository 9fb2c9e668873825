#include "platform/HtmlText.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace brisklet;

namespace {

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
    ASSERT_EQ(cases.size(), 14) << "fixture missing or changed";
    for (const QJsonValue& value : cases) {
        const QJsonObject row = value.toObject();
        SCOPED_TRACE(row.value(QStringLiteral("name")).toString().toStdString());
        EXPECT_EQ(htmlInnerText(row.value(QStringLiteral("html")).toString()), row.value(QStringLiteral("text")).toString());
    }
}

TEST(HtmlInnerText, FurtherRenderingRules)
{
    struct Case {
        const char* name;
        QString html;
        QString text;
    };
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
