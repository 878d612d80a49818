#include "KitPainting.h"

#include "app/shell/kit/BrandPalette.h"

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

void paintFocusRing(QPainter &painter, const QRectF &rect, qreal radius, const QPalette &palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(BrandPalette::color(ThemeColor(SystemColor::accent, 0.5), palette), 2.0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), std::max(radius - 1, 0.0), std::max(radius - 1, 0.0));
    painter.restore();
}

} // namespace quill
