#pragma once

#include <QColor>
#include <QPainter>
#include <QPalette>
#include <QRect>

namespace quill {

// A rounded rectangle filling `rect`, optionally outlined with a 1-pixel
// line centred on its edge (half of it outside, clipped, as a stroke on the
// shape's edge draws). Continuous corners are drawn as plain circular ones.
void paintOutlinedRoundedRect(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill,
                              const QColor &outline = Qt::transparent);

// The keyboard-focus ring of every kit control: a 2-pixel line in the
// accent, half strength, drawn just inside `rect` so no parent clips it.
void paintFocusRing(QPainter &painter, const QRectF &rect, qreal radius, const QPalette &palette);

} // namespace quill
