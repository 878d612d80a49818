#include "ExplanationPanelLayout.h"

#include <algorithm>
#include <cmath>

namespace quill::ExplanationPanelLayout {

namespace {

// Clamps into [low, high]; when the range is empty the lower limit wins.
double limited(double value, double low, double high)
{
    return std::max(low, std::min(value, high));
}

} // namespace

double contentHeight(double textHeight)
{
    return std::min(kMaxContentHeight, std::max(kMinContentHeight, std::ceil(textHeight + kChromeHeight)));
}

std::optional<QPointF> origin(const QSizeF &frame, const QRectF &caret, const ScreenGeometry &screens)
{
    const std::optional<Screen> screen = screens.screenFrameContaining(caret);
    if (!screen)
        return std::nullopt;
    const QRectF visible = screen->visibleFrame.normalized();
    const QRectF standard = caret.normalized();
    const double width = frame.width();
    const double height = frame.height();
    // y grows upwards: top() is the lower edge, bottom() the upper one.
    const double x = limited(standard.left(), visible.left() + kScreenMargin, visible.right() - width - kScreenMargin);
    const double below = standard.top() - kCaretDistance - height;
    if (below >= visible.top() + kScreenMargin)
        return QPointF(x, below);
    const double above = standard.bottom() + kCaretDistance;
    if (above + height <= visible.bottom() - kScreenMargin)
        return QPointF(x, above);
    return QPointF(x, limited(above, visible.top() + kScreenMargin, visible.bottom() - height - kScreenMargin));
}

} // namespace quill::ExplanationPanelLayout
