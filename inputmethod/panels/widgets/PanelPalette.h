#pragma once

#include "inputmethod/panels/BadgeWindow.h"

#include <QColor>
#include <QPalette>

namespace quill {

// The colours of the input method's floating windows, for a light or a dark
// desktop: one table, asked when a window is shown.
struct PanelPalette {
    QColor background;
    QColor border;
    QColor label;
    QColor secondaryLabel;
    QColor buttonBackground;
    QColor systemRed;
    QColor systemOrange;

    static PanelPalette forAppearance(bool dark);
    QColor tint(BadgeTint tint) const;
    // The same colours for Qt's standard widgets (labels, buttons, the
    // consent alert).
    QPalette widgetPalette() const;
};

} // namespace quill
