#pragma once

#include "app/shell/kit/BrandPalette.h"

#include <QWidget>

namespace quill {

// Draws a widget's text (window text, text and button text) in a theme
// colour, and keeps it so across appearance switches: the colour is taken
// again whenever the palette the widget inherits changes. Labels, check
// boxes and tool buttons of the kit colour themselves this way; widgets that
// paint themselves ask BrandPalette at paint time instead.
void setThemeForeground(QWidget *widget, const ThemeColor &color);

} // namespace quill
