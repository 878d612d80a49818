#include "DesktopPlacement.h"

namespace quill {

DesktopPlacement::DesktopPlacement(const QList<Screen> &screens)
    : m_coordinates(DesktopCoordinates::forScreens(screens)), m_geometry(m_coordinates.screensFromTopDown(screens))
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

QPointF DesktopPlacement::topLeftOf(const QPointF &origin, const QSizeF &size) const
{
    return m_coordinates.toTopDown(QRectF(origin, size)).topLeft();
}

} // namespace quill
