#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

namespace quill {

// Where windows go on the desktop, in frame rectangles (title bar and borders
// included), so that what the user sees is what is placed.

// `rect` moved the least to lie inside `area`; one larger than `area` keeps
// its top-left corner (the title bar) in it.
QRect keptInside(QRect rect, QRect area);

// A window `frame` made to fit `area`: no larger than the area, though not
// below `minimum`, and moved inside it.
QRect fittedInside(QRect frame, QRect area, QSize minimum);

// A sheet of `size` centred over its window's `owner` frame, inside `area`.
QRect centredOver(QRect owner, QSize size, QRect area);

// The title bar and borders the window manager put around `window` (none
// before it is mapped).
QMargins frameMargins(const QWidget &window);

} // namespace quill
