/*
 * Computes window rectangles on plain values; fittedInside and centredOver both settle the size
 * first and leave the final move to keptInside.
 */
#include "WindowPlacement.h"

#include <QWidget>

#include <algorithm>

namespace quill {

QRect keptInside(QRect rect, QRect area)
{
    // The far edges first, so that the near ones win when the rectangle is too large.
    rect.moveRight(std::min(rect.right(), area.right()));
    rect.moveBottom(std::min(rect.bottom(), area.bottom()));
    rect.moveLeft(std::max(rect.left(), area.left()));
    rect.moveTop(std::max(rect.top(), area.top()));
    return rect;
}

QRect fittedInside(QRect frame, QRect area, QSize minimum)
{
    // The minimum is applied last and so wins: a width of 1000 in an area of 800 with a minimum of
    // 900 becomes 900, and keptInside then lets the right side overhang.
    frame.setSize(frame.size().boundedTo(area.size()).expandedTo(minimum));
    return keptInside(frame, area);
}

QRect centredOver(QRect owner, QSize size, QRect area)
{
    QRect sheet({}, size);
    sheet.moveCenter(owner.center());
    return keptInside(sheet, area);
}

QMargins frameMargins(const QWidget &window)
{
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

} // namespace quill
