#pragma once

#include "inputmethod/geometry/ScreenGeometry.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace quill::ExplanationPanelLayout {

// The panel's fixed measures, in points (one logical pixel each).
inline constexpr double kContentWidth = 360;
inline constexpr double kMinContentHeight = 112;
inline constexpr double kMaxContentHeight = 300;
inline constexpr double kTextMeasureWidth = 320;
inline constexpr double kTextMeasureHeight = 400;
// Title, spacing, margins and the button row around the text.
inline constexpr double kChromeHeight = 78;
inline constexpr double kCornerRadius = 12;
inline constexpr double kScreenMargin = 8;
inline constexpr double kCaretDistance = 12;

// The content height for a text that measured `textHeight`: the text and
// what surrounds it, rounded up, between the least and the most height.
double contentHeight(double textHeight);

// Where a panel of `frame` size goes for a caret: below it, else above it,
// else as high as fits, always 8 points inside the caret screen's visible
// frame. Nothing when the caret lies on no screen. Coordinates of the
// geometry core (origin at the bottom left, y up); the result is the panel's
// bottom-left corner.
std::optional<QPointF> origin(const QSizeF &frame, const QRectF &caret, const ScreenGeometry &screens);

} // namespace quill::ExplanationPanelLayout
