#pragma once

#include "app/shell/kit/BrandPalette.h"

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

// The keyboard-focus ring of every kit control: a 2-pixel line in
// `kFocusRingColor`, drawn just inside `rect` so no parent clips it.
void paintFocusRing(QPainter &painter, const QRectF &rect, qreal radius, const QPalette &palette);
// The ring of a control filled with the accent (the ink), where the accent
// ring would vanish: a line in onInk, set in from the edge so the fill shows
// on both sides of it.
void paintFocusRingOnInk(QPainter &painter, const QRectF &rect, qreal radius, const QPalette &palette);

// The accent, softened: 3:1 or more against every fill the ring lies on.
inline const ThemeColor kFocusRingColor{SystemColor::accent, 0.6};

} // namespace quill
