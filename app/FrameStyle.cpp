// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/FrameStyle.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <QWidget>
#include <algorithm>

namespace brisklet {

namespace {

// Pixels the group box title is moved right from where the base style puts it.
constexpr int kTitleIndent = 6;

class VisibleFrameStyle final : public QProxyStyle {
public:
    // Built from the application style's name, so the proxy wraps a fresh style of that kind and
    // leaves the application's own style object as it is.
    VisibleFrameStyle() : QProxyStyle(QApplication::style()->name()) {}

    // The title stands a little in from the corner, on a gap in the border.
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override
    {
        QRect rect = QProxyStyle::subControlRect(control, option, part, widget);
        // Only a group box's label is moved; every other control and part keeps the base style's
        // rectangle.
        if (control == CC_GroupBox && part == SC_GroupBoxLabel)
            rect.translate(kTitleIndent, 0);
        return rect;
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
        // Anything but a group box whose frame is to be drawn goes wholly to the base style.
        if (control != CC_GroupBox || !box || !(box->subControls & SC_GroupBoxFrame)) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const QRect label = subControlRect(CC_GroupBox, option, SC_GroupBoxLabel, widget);
        QRect frame = subControlRect(CC_GroupBox, option, SC_GroupBoxFrame, widget);
        // With a title, the border's top is lowered to the title's middle, so the line runs
        // through it; an untitled box keeps its frame top.
        if (!box->text.isEmpty())
            frame.setTop(std::max(frame.top(), label.center().y()));
        painter->save();
        // The label's rectangle, widened by 2 pixels on each side, is clipped out: that is the gap
        // in the border.
        painter->setClipRegion(QRegion(option->rect).subtracted(label.adjusted(-2, 0, 2, 0)));
        drawEtchedRect(painter, frame);
        painter->restore();

        QStyleOptionGroupBox rest = *box;
        // The base style then draws the title and the rest with the frame bit cleared, so its own
        // faint border is not painted as well.
        rest.subControls &= ~SC_GroupBoxFrame;
        QProxyStyle::drawComplexControl(control, &rest, painter, widget);
    }

private:
    static void drawEtchedRect(QPainter* painter, const QRect& frame)
    {
        // A stroked rectangle covers one pixel more than its size. For a frame 100 pixels wide (0
        // to 99), the dark outline covers 0 to 98 and the white one 1 to 99, so together they end
        // on the frame's own edge.
        const QRect r = frame.adjusted(0, 0, -1, -1);
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QColor(64, 64, 64));
        painter->drawRect(r.adjusted(0, 0, -1, -1));
        painter->setPen(Qt::white);
        painter->drawRect(r.adjusted(1, 1, 0, 0));
    }
};

} // namespace

void giveVisibleBorder(QWidget* frame)
{
    // Parented to the frame, the style is destroyed with it.
    auto* style = new VisibleFrameStyle;
    style->setParent(frame);
    frame->setStyle(style);
}

} // namespace brisklet
