// SPDX-License-Identifier: GPL-2.0-or-later
// What a user sees: text at full contrast, frame borders that show, captions that are not cut.
// Runs at the normal scale and again at QT_SCALE_FACTOR=2.
#include "AppFixture.h"

#include "app/CaptionFont.h"
#include "app/LanguageDialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <cmath>
#include <iostream>
#include <map>

namespace brisklet::test {
namespace {

double luminance(QRgb pixel)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) + 0.0722 * channel(qBlue(pixel));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The window as the screen shows it, in device pixels, and a control's rectangle in it.
struct Screenshot {
    QImage image;
    double scale;
    QImage of(const QWidget* control, int inset) const
    {
        const QRect r = control->geometry().adjusted(inset, inset, -inset, -inset);
        return image.copy(QRect(std::lround(r.x() * scale), std::lround(r.y() * scale), std::lround(r.width() * scale),
                                std::lround(r.height() * scale)));
    }
};

Screenshot screenshot(QWidget* window)
{
    const QPixmap pixmap = window->grab();
    return {pixmap.toImage().convertToFormat(QImage::Format_RGB32), pixmap.devicePixelRatio()};
}

// The contrast of a box's text: its darkest ink against its background, the commonest colour.
double textContrast(const QImage& box)
{
    std::map<QRgb, int> counts;
    QRgb darkest = qRgb(255, 255, 255);
    for (int y = 0; y < box.height(); ++y)
        for (int x = 0; x < box.width(); ++x) {
            const QRgb pixel = box.pixel(x, y) | 0xff000000;
            ++counts[pixel];
            if (luminance(pixel) < luminance(darkest))
                darkest = pixel;
        }
    const auto background = std::max_element(counts.begin(), counts.end(),
                                              [](const auto& a, const auto& b) { return a.second < b.second; });
    return contrast(darkest, background->first);
}

using Readability = AppFixture;

TEST_F(Readability, ReadOnlyBoxesShowTheirTextAtNormalContrastAndStillTakeNoInput)
{
    openWindow();
    const MainWindowControls& w = window->controls();
    w.text3->setPlainText(QStringLiteral("20:15 Tagesschau\nNachrichten"));
    w.text9->setText(QStringLiteral("English->German->None->None"));
    const Screenshot shot = screenshot(window.get());
    for (QWidget* box : std::initializer_list<QWidget*>{w.text3, w.text6, w.text9}) {
        SCOPED_TRACE(box->objectName().toStdString());
        const double measured = textContrast(shot.of(box, 3));
        std::cout << box->objectName().toStdString() << " text contrast " << measured << ":1\n";
        EXPECT_GE(measured, 4.5);
        EXPECT_FALSE(box->isEnabled()); // no typing, no focus
    }
}

TEST_F(Readability, FrameBordersStandOutFromTheGreyWindow)
{
    openWindow();
    QTest::mouseClick(window->controls().check1, Qt::LeftButton); // the wide window shows both frames
    const Screenshot shot = screenshot(window.get());
    const QRgb grey = qRgb(128, 128, 128);
    for (const QGroupBox* frame : {window->controls().frame2, window->controls().frame1}) {
        SCOPED_TRACE(frame->objectName().toStdString());
        // Across the left and the bottom border, halfway along them: the strongest step from the grey.
        const QImage area = shot.of(frame, 0);
        double left = 0;
        double bottom = 0;
        for (int x = 0; x < std::lround(6 * shot.scale); ++x)
            left = std::max(left, contrast(area.pixel(x, area.height() / 2), grey));
        for (int y = area.height() - std::lround(6 * shot.scale); y < area.height(); ++y)
            bottom = std::max(bottom, contrast(area.pixel(area.width() / 2, y), grey));
        std::cout << frame->objectName().toStdString() << " border contrast " << left << ":1, " << bottom << ":1\n";
        EXPECT_GE(left, 3.0);
        EXPECT_GE(bottom, 3.0);
    }
}

TEST_F(Readability, FontIsTheDesktopFamilyAtEightPoints)
{
    openWindow();
    const QFont font = window->controls().text1->font();
    EXPECT_EQ(font.pointSize(), 8);
    EXPECT_EQ(font.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    EXPECT_EQ(window->controls().list1->font(), font);
}

// Every caption's letters lie inside its control, in the window and in the language dialog.
void expectNoCaptionCut(QWidget* window)
{
    for (QWidget* control : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        QString caption;
        int room = 0;
        const QStyle* style = control->style();
        if (auto* label = qobject_cast<QLabel*>(control)) {
            caption = label->text();
            room = label->contentsRect().width();
            const QFontMetrics metrics(label->font());
            EXPECT_LE(metrics.ascent() + metrics.tightBoundingRect(caption).bottom(), label->height())
                << caption.toStdString() << " is cut at the bottom";
        } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
            caption = box->text();
            room = box->width() - style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box)
                   - style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
        } else if (auto* button = qobject_cast<QPushButton*>(control)) {
            caption = button->text();
            room = button->width() - 8; // the style's bevel and a little air on each side
        } else {
            continue;
        }
        const int width = QFontMetrics(control->font()).horizontalAdvance(caption);
        EXPECT_LE(width, room) << caption.toStdString() << " needs " << width << " pixels, has " << room;
        EXPECT_EQ(control->font().family(), window->font().family()) << caption.toStdString();
        EXPECT_EQ(control->font().pointSize(), 8) << caption.toStdString();
    }
}

TEST_F(Readability, NoCaptionIsCut)
{
    openWindow();
    expectNoCaptionCut(window.get());

    // The help: each of its lines on one line of the box, the last one wholly inside it.
    QPlainTextEdit* help = window->controls().text6;
    QTextBlock lastLine;
    for (QTextBlock block = help->document()->firstBlock(); block.isValid(); block = block.next()) {
        EXPECT_EQ(block.layout()->lineCount(), 1) << block.text().toStdString() << " wraps";
        if (!block.text().isEmpty())
            lastLine = block;
    }
    ASSERT_TRUE(lastLine.isValid());
    const QRect last = help->cursorRect(QTextCursor(lastLine)); // in the box's visible area
    EXPECT_LE(last.bottom(), help->viewport()->height()) << lastLine.text().toStdString() << " is cut at the bottom";

    QTest::mouseClick(window->controls().command2, Qt::LeftButton);
    expectNoCaptionCut(&window->languageDialog());
    std::cout << "caption font: " << window->controls().check3->font().toString().toStdString() << "\n";
}

} // namespace
} // namespace brisklet::test
