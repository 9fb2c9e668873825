#include "app/FrameStyle.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <QWidget>

namespace brisklet {

namespace {

class VisibleFrameStyle final : public QProxyStyle {
public:
    VisibleFrameStyle() : QProxyStyle(QApplication::style()->name()) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element != PE_FrameGroupBox) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const QRect r = option->rect.adjusted(0, 0, -1, -1);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QColor(64, 64, 64));
        painter->drawRect(r.adjusted(0, 0, -1, -1));
        painter->setPen(Qt::white);
        painter->drawRect(r.adjusted(1, 1, 0, 0));
        painter->restore();
    }
};

} // namespace

void giveVisibleBorder(QWidget* frame)
{
    auto* style = new VisibleFrameStyle;
    style->setParent(frame);
    frame->setStyle(style);
}

} // namespace brisklet
