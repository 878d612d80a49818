/*
 * Answers caret and window placement questions in top-down desktop coordinates: rectangles are
 * flipped into ScreenGeometry's bottom-up space, judged there, and the resulting origin is flipped
 * back. Centring skips both flips and works on the screens as they were reported.
 */
#include "DesktopPlacement.h"

namespace quill {

// m_coordinates has to be declared before m_geometry, whose screens are converted through it.
DesktopPlacement::DesktopPlacement(const QList<Screen> &screens)
    : m_screens(screens), m_coordinates(DesktopCoordinates::forScreens(screens)),
      m_geometry(m_coordinates.screensFromTopDown(screens))
{
}

bool DesktopPlacement::isUsableCaret(const CaretRectangle &caret) const
{
    return m_geometry.isUsableScreenRect({m_coordinates.fromTopDown(QRectF(caret.rect)), caret.implausibleSize});
}

std::optional<QPointF> DesktopPlacement::placeNearCaret(const QSizeF &size, const QRectF &caret, double gap) const
{
    const std::optional<QPointF> origin =
        m_geometry.placeNearCaret(size.width(), size.height(), m_coordinates.fromTopDown(caret), gap);
    if (!origin)
        return std::nullopt;
    return topLeftOf(*origin, size);
}

std::optional<QPointF> DesktopPlacement::centredOnScreen(const QSizeF &size) const
{
    if (m_screens.isEmpty())
        return std::nullopt;
    const QRectF visible = m_screens.first().visibleFrame.normalized();
    return visible.center() - QPointF(size.width() / 2, size.height() / 2);
}

std::optional<QPointF> DesktopPlacement::placeBeside(const QSizeF &size, const CaretRectangle &caret, double gap) const
{
    return caret.relativeToWindow ? centredOnScreen(size) : placeNearCaret(size, QRectF(caret.rect), gap);
}

QPointF DesktopPlacement::topLeftOf(const QPointF &origin, const QSizeF &size) const
{
    // The flip needs the window's height: with the first screen's lower edge at 1080, an origin y
    // of 300 and a height of 100 give a top of 680.
    return m_coordinates.toTopDown(QRectF(origin, size)).topLeft();
}

} // namespace quill
