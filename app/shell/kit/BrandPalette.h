#pragma once

#include "platform/appearance/Appearance.h"

#include <QColor>
#include <QPalette>

#include <variant>

namespace quill {

// The colours the settings application draws its own look with, each with a
// value for the light and one for the dark appearance. Every text colour
// reads at 4.5:1 or more on the backgrounds text is drawn on (the window, a
// card, the quiet fill; primary and secondary text also on the subtle fill),
// and controlEdge at 3:1 or more next to what it bounds.
enum class BrandColor {
    ink,           // tint of the window; fill of the filled button
    onInk,         // label on an ink fill
    surface,       // fill of a card
    hairline,      // card outline, separator line, outline-button outline
    subtleFill,    // chip capsule, outline-button fill, selected sidebar row
    textPrimary,   // primary text on pages
    textSecondary, // secondary text on pages, chip label
    textTertiary,  // group labels, footnotes, captions (on the window and cards only)
    success,       // success marks on the account pages
    danger,        // failure marks on the account and language-pack pages
    controlEdge,   // what shows where a control is or what state it is in: a text
                   // field's edge, the track of a switch that is off, the selected
                   // segment's edge
    raisedFill,    // the selected segment, above the track it sits in
    scrim,         // over a window while a sheet stands over it
    disabledFill,  // a prominent button out of use
    disabledLabel, // the label of a button out of use, on its face or the disabled fill
};

// The desktop-neutral colours the status widgets use where other toolkits
// would take the system's: green and orange for in order / needs attention,
// red for failures, the accent (the window's tint, which is the brand ink)
// and the quiet fill behind onboarding cards.
enum class SystemColor { green, orange, red, accent, quaternaryFill };

// A colour of the theme at an opacity, resolved for an appearance when it
// is drawn.
struct ThemeColor {
    ThemeColor(BrandColor color, qreal opacity = 1.0) : color(color), opacity(opacity) {}
    ThemeColor(SystemColor color, qreal opacity = 1.0) : color(color), opacity(opacity) {}

    std::variant<BrandColor, SystemColor> color;
    qreal opacity = 1.0;

    bool operator==(const ThemeColor &) const = default;
};

namespace BrandPalette {

// The colour's value in `appearance`.
QColor color(BrandColor color, Appearance appearance);
QColor color(SystemColor color, Appearance appearance);
QColor color(const ThemeColor &color, Appearance appearance);

// Colours follow the palette a widget is drawn with: the palettes below tell
// their appearance by their window colour, so a widget forced into the other
// appearance (a palette set on it) draws the other values.
Appearance appearanceOf(const QPalette &palette);
inline QColor color(const ThemeColor &themeColor, const QPalette &palette)
{
    return color(themeColor, appearanceOf(palette));
}

// The application palette for the Fusion style in `appearance`, from the
// brand colours: text in textPrimary, fields and buttons on surface, the
// selection in ink.
QPalette palette(Appearance appearance);

} // namespace BrandPalette

} // namespace quill
