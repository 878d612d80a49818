/*
 * Draws the update dot in one static routine, shared by the widget's own paint event and by the
 * sidebar's row delegate, which has a painter but no dot widget, so both look the same.
 */
#include "StatusDot.h"

#include "app/shell/kit/BrandPalette.h"

#include <QPainter>

namespace quill {

StatusDot::StatusDot(QWidget *parent) : QWidget(parent)
{
    setFixedSize(kDiameter, kDiameter);
}

void StatusDot::paint(QPainter &painter, const QRectF &rect, const QPalette &palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(BrandPalette::color(ThemeColor(SystemColor::red), palette));
    const QPointF centre = rect.center();
    // In a rect 28 high the dot's top lies 10.5 below the rect's top.
    painter.drawEllipse(QRectF(centre.x() - kDiameter / 2.0, centre.y() - kDiameter / 2.0, kDiameter, kDiameter));
    painter.restore();
}

void StatusDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), palette());
}

} // namespace quill
