#pragma once

#include "inputmethod/geometry/ScreenGeometry.h"

#include <QList>
#include <QRectF>

namespace quill {

// X11 and Qt give the desktop's origin at its top left with y growing
// downwards; ScreenGeometry works with the origin at the bottom left of the
// first screen and y growing upwards. Rectangles are converted once, where
// the caret and the screen list come in and where a window origin goes out.
class DesktopCoordinates {
public:
    // `firstScreenFrame`: the first screen's frame as X11 and Qt report it.
    explicit DesktopCoordinates(const QRectF &firstScreenFrame);
    // The first of `screens` (top-down) anchors the conversion; none gives the desktop's own origin.
    static DesktopCoordinates forScreens(const QList<Screen> &screens);

    QRectF fromTopDown(const QRectF &rect) const;
    QRectF toTopDown(const QRectF &rect) const;
    // Both frames of every screen, in order.
    QList<Screen> screensFromTopDown(const QList<Screen> &screens) const;

private:
    double m_originX;
    double m_firstScreenBottom; // top-down y of the first screen's lower edge
};

} // namespace quill
