/*
 * Finds the screen a caret belongs to and tries four window positions around the caret, with y
 * growing upwards. The usability check and the placement share one screen lookup, so a caret on no
 * screen is refused by both. Frames and carets are normalised before their edges are compared,
 * because a QRectF may have a negative size.
 */
#include "ScreenGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quill {

namespace {

// Room kept between a placed window and the screen's edges or the caret.
constexpr double kMargin = 4;

// A point on the low edges is inside, one on the high edges is not.
bool containsPoint(const QRectF &rect, const QPointF &point)
{
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top()
           && point.y() < rect.bottom();
}

// Shared edges count as inside. An outer rectangle shrunk past nothing holds no window: a visible
// frame 6 wide loses 4 on each side and ends up -2 wide.
bool containsRect(const QRectF &outer, const QRectF &inner)
{
    return outer.width() >= 0 && outer.height() >= 0 && inner.left() >= outer.left()
           && inner.right() <= outer.right() && inner.top() >= outer.top() && inner.bottom() <= outer.bottom();
}

// Rectangles that only touch do not intersect.
bool intersects(const QRectF &a, const QRectF &b)
{
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

double overlapArea(const QRectF &a, const QRectF &b)
{
    const double width = std::min(a.right(), b.right()) - std::max(a.left(), b.left());
    const double height = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
    return width > 0 && height > 0 ? width * height : 0;
}

// A negative `by` shrinks the rectangle. Normalising first makes the adjustment move each edge the
// intended way.
QRectF grown(const QRectF &rect, double by) { return rect.normalized().adjusted(-by, -by, by, by); }

} // namespace

ScreenGeometry::ScreenGeometry(QList<Screen> screens) : m_screens(std::move(screens)) {}

std::optional<Screen> ScreenGeometry::screenFrameContaining(const QRectF &rect) const
{
    const QRectF standard = rect.normalized();
    const QPointF centre = standard.center();
    for (const Screen &screen : m_screens) {
        // The extra 1 admits a caret sitting exactly on a high edge, such as x = 1920 on a frame
        // from 0 to 1920. A caret of width 0 has no area to overlap, so only this pass can find
        // its screen.
        if (containsPoint(grown(screen.frame, 1), centre))
            return screen;
    }
    const Screen *best = nullptr;
    double bestArea = 0;
    for (const Screen &screen : m_screens) {
        const double area = overlapArea(screen.frame.normalized(), standard);
        if (area > bestArea) {
            best = &screen;
            bestArea = area;
        }
    }
    return best ? std::optional<Screen>(*best) : std::nullopt;
}

bool ScreenGeometry::isUsableScreenRect(const CaretRect &caret) const
{
    const QRectF rect = caret.rect.normalized();
    const bool finite = std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width())
                        && std::isfinite(rect.height());
    if (!finite || !(rect.height() > 0) || caret.implausibleSize)
        return false;
    return screenFrameContaining(rect).has_value();
}

std::optional<QPointF> ScreenGeometry::placeNearCaret(double width, double height, const QRectF &caret,
                                                      double gap) const
{
    const std::optional<Screen> screen = screenFrameContaining(caret);
    if (!screen)
        return std::nullopt;
    const QRectF allowed = grown(screen->visibleFrame, -kMargin);
    const QRectF standard = caret.normalized();
    const QRectF keepOut = grown(standard, kMargin);
    // A caret at (100, 500) of size 0 by 20, a 200 by 50 window and a gap of 8 give right 108,
    // left -108, above 528 and below 442.
    const double right = standard.right() + gap;
    const double left = standard.left() - width - gap;
    const double above = standard.bottom() + gap; // y grows upwards: bottom() is the caret's top
    const double below = standard.top() - height - gap;
    const std::array<QPointF, 4> origins{QPointF(right, above), QPointF(left, above), QPointF(right, below),
                                         QPointF(left, below)};
    for (const QPointF &origin : origins) {
        const QRectF window(origin, QSizeF(width, height));
        // A gap from 0 to just under 4 puts all four candidates inside the keep-out area, so
        // nothing is returned; at 4 they only touch it.
        if (containsRect(allowed, window) && !intersects(window, keepOut))
            return origin;
    }
    return std::nullopt;
}

} // namespace quill
