// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/CaptionFont.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QPushButton>
#include <QFontInfo>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

namespace brisklet {

namespace {

constexpr int kDesignPointSize = 8;
// From a font's own width down to half of it, in the steps fonts name (semi-condensed...).
constexpr int kStretches[] = {100, 94, 87, 81, 75, 69, 62, 56, 50};

// The widest of the fonts narrowed in these steps for which every text fits its room; the
// narrowest when none does. `widthShare(font)` is the largest share of its room a text needs
// (1 or less: all fit), `fits(font)` the whole test. Widths shrink about as the stretch does,
// so steps that cannot fit are skipped unmeasured: each font measured costs a font load.
template <typename WidthShare, typename Fits>
QFont narrowedToFit(QFont font, WidthShare widthShare, Fits fits)
{
    const double needed = widthShare(font);
    for (const int stretch : kStretches) {
        if (stretch != kStretches[0] && stretch * needed > 100.0)
            continue;
        font.setStretch(stretch);
        if (fits(font))
            return font;
    }
    font.setStretch(std::end(kStretches)[-1]);
    return font;
}

bool hasLatinLetters(const QFont& font)
{
    // Asked of the font database, which start-up has read anyway: loading the font itself to
    // look at its letters would cost a noticeable part of the start.
    return QFontDatabase::writingSystems(QFontInfo(font).family()).contains(QFontDatabase::Latin);
}

QString captionOf(const QWidget* control)
{
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    return {};
}

// The width the control leaves for its caption.
int captionWidth(const QWidget* control)
{
    const QStyle* style = control->style();
    if (qobject_cast<const QCheckBox*>(control))
        return control->width() - style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, control)
               - style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, control);
    if (const auto* button = qobject_cast<const QPushButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, control);
        return style->subElementRect(QStyle::SE_PushButtonContents, &option, control).width() - 2 * frame;
    }
    return control->contentsRect().width();
}

} // namespace

QFont designFont()
{
    QFont font;
    font.setFamily(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    font.setPointSize(kDesignPointSize);
    if (!hasLatinLetters(font))
        font.setFamilies({QStringLiteral("Nimbus Sans"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                          QStringLiteral("Helvetica")});
    return font;
}

bool captionFits(const QWidget* control, const QFont& font)
{
    const QString caption = captionOf(control);
    const QFontMetrics metrics(font);
    // Label captions stand at the top; the ink of their letters must end inside the control.
    const int inkBottom = metrics.ascent() + metrics.tightBoundingRect(caption).bottom();
    const bool fitsHeight = !qobject_cast<const QLabel*>(control) || inkBottom <= control->contentsRect().height();
    return fitsHeight && metrics.horizontalAdvance(caption) <= captionWidth(control);
}

void fitCaptions(QWidget* window)
{
    QList<QWidget*> captioned;
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (qobject_cast<QLabel*>(child) || qobject_cast<QAbstractButton*>(child))
            captioned.append(child);
    const auto widthShare = [&](const QFont& font) {
        const QFontMetrics metrics(font);
        double share = 0;
        for (const QWidget* c : captioned)
            share = std::max(share, metrics.horizontalAdvance(captionOf(c)) / std::max(1.0, double(captionWidth(c))));
        return share;
    };
    const QFont font = narrowedToFit(window->font(), widthShare, [&](const QFont& candidate) {
        return std::all_of(captioned.begin(), captioned.end(), [&](QWidget* c) { return captionFits(c, candidate); });
    });
    if (font.stretch() == QFont::Unstretched)
        return;
    for (QWidget* control : captioned)
        control->setFont(font);
}

void fitFixedText(QPlainTextEdit* box)
{
    const QStringList lines = box->toPlainText().split(QLatin1Char('\n'));
    // What the box leaves for a line: its inner width less the document's margins and the cursor.
    const int room = box->contentsRect().width() - 2 * static_cast<int>(box->document()->documentMargin()) - 1;
    const auto widthShare = [&](const QFont& font) {
        const QFontMetrics metrics(font);
        int widest = 0;
        for (const QString& line : lines)
            widest = std::max(widest, metrics.horizontalAdvance(line));
        return widest / std::max(1.0, double(room));
    };
    const QFont font = narrowedToFit(box->font(), widthShare,
                                     [&](const QFont& candidate) { return widthShare(candidate) <= 1.0; });
    if (font.stretch() != QFont::Unstretched)
        box->setFont(font);
}

} // namespace brisklet
