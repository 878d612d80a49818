#include "KitPainting.h"

#include <QPainterPath>

namespace quill {

void paintOutlinedRoundedRect(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill,
                              const QColor &outline)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    painter.fillPath(shape, fill);
    if (outline.alpha() > 0) {
        // The inner half of a centred 1-pixel stroke: the outer half lies
        // outside the widget and would be clipped anyway.
        QPen pen(outline, 1.0);
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    }
    painter.restore();
}

namespace {

// A 2-pixel line whose outer side lies `inset` inside `rect`.
void strokeRing(QPainter &painter, const QRectF &rect, qreal radius, qreal inset, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2.0));
    painter.setBrush(Qt::NoBrush);
    const qreal middle = inset + 1;
    const qreal corner = std::max(radius - middle, 0.0);
    painter.drawRoundedRect(rect.adjusted(middle, middle, -middle, -middle), corner, corner);
    painter.restore();
}

} // namespace

void paintFocusRing(QPainter &painter, const QRectF &rect, qreal radius, const QPalette &palette)
{
    strokeRing(painter, rect, radius, 0, BrandPalette::color(kFocusRingColor, palette));
}

void paintFocusRingOnInk(QPainter &painter, const QRectF &rect, qreal radius, const QPalette &palette)
{
    strokeRing(painter, rect, radius, 2, BrandPalette::color(BrandColor::onInk, palette));
}

} // namespace quill
