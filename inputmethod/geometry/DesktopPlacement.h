#pragma once

#include "inputmethod/geometry/DesktopCoordinates.h"
#include "inputmethod/geometry/ScreenGeometry.h"
#include "platform/ime/TextClient.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace quill {

// The geometry core for callers that speak the desktop's coordinates (origin
// at the top left, y growing downwards), as text clients report carets and as
// windows are moved: converts on the way in and on the way out.
class DesktopPlacement {
public:
    // The screens in the system's order, as the windowing system reports them.
    explicit DesktopPlacement(const QList<Screen> &screens);

    bool isUsableCaret(const CaretRectangle &caret) const;
    // The top-left corner of a window of `size` placed `gap` away from the
    // caret; nothing when no position fits.
    std::optional<QPointF> placeNearCaret(const QSizeF &size, const QRectF &caret, double gap) const;
    // The top-left corner of a window of `size` centred on the first screen's
    // visible frame, for a caret whose place on the screen is unknown;
    // nothing without a screen.
    std::optional<QPointF> centredOnScreen(const QSizeF &size) const;
    // Beside the caret as placeNearCaret; centred on the screen when the
    // caret is known only relative to its window.
    std::optional<QPointF> placeBeside(const QSizeF &size, const CaretRectangle &caret, double gap) const;

    const DesktopCoordinates &coordinates() const { return m_coordinates; }
    // The screens with the origin at the bottom left of the first one.
    const ScreenGeometry &geometry() const { return m_geometry; }
    // The top-left corner of a window of `size` whose bottom-left corner is
    // `origin` in the geometry's coordinates.
    QPointF topLeftOf(const QPointF &origin, const QSizeF &size) const;

private:
    QList<Screen> m_screens;
    DesktopCoordinates m_coordinates;
    ScreenGeometry m_geometry;
};

} // namespace quill
