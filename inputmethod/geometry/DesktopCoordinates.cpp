#include "DesktopCoordinates.h"

namespace quill {

DesktopCoordinates::DesktopCoordinates(const QRectF &firstScreenFrame)
    : m_originX(firstScreenFrame.normalized().x()), m_firstScreenBottom(firstScreenFrame.normalized().bottom())
{
}

DesktopCoordinates DesktopCoordinates::forScreens(const QList<Screen> &screens)
{
    return DesktopCoordinates(screens.isEmpty() ? QRectF() : screens.first().frame);
}

// The flip maps the rectangle's far edge (y + height) onto its new origin, so
// the same formula works in both directions and for negative heights.
QRectF DesktopCoordinates::fromTopDown(const QRectF &rect) const
{
    return QRectF(rect.x() - m_originX, m_firstScreenBottom - (rect.y() + rect.height()), rect.width(),
                  rect.height());
}

QRectF DesktopCoordinates::toTopDown(const QRectF &rect) const
{
    return QRectF(rect.x() + m_originX, m_firstScreenBottom - (rect.y() + rect.height()), rect.width(),
                  rect.height());
}

QList<Screen> DesktopCoordinates::screensFromTopDown(const QList<Screen> &screens) const
{
    QList<Screen> converted;
    converted.reserve(screens.size());
    for (const Screen &screen : screens)
        converted.append({fromTopDown(screen.frame), fromTopDown(screen.visibleFrame)});
    return converted;
}

} // namespace quill
