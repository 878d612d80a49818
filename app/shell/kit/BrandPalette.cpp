/*
 * Resolves named colours for the light or dark appearance and builds the application's QPalette
 * from the same values. A name is looked up as a pair of colours with opacities, and one side of
 * the pair becomes the QColor; a ThemeColor goes through the same lookup and then has its own
 * opacity applied. The appearance is not stored anywhere: it is read back from the lightness of a
 * palette's window colour, so the window colours set here and the test that reads them depend on
 * each other.
 */
#include "BrandPalette.h"

namespace quill::BrandPalette {

namespace {

struct Pair {
    QRgb light;
    qreal lightOpacity;
    QRgb dark;
    qreal darkOpacity;
};

// The pairs hold six-digit values without alpha. QColor::fromRgb ignores the alpha bits and gives
// an opaque colour, so the opacity has to be set afterwards: hairline in the dark appearance
// becomes white at 0.14.
QColor pick(const Pair &pair, Appearance appearance)
{
    const bool dark = appearance == Appearance::dark;
    QColor color = QColor::fromRgb(dark ? pair.dark : pair.light);
    color.setAlphaF(float(dark ? pair.darkOpacity : pair.lightOpacity));
    return color;
}

Pair brandPair(BrandColor color)
{
    switch (color) {
    case BrandColor::ink:
        return {0x1E1E1F, 1, 0xF5F5F7, 1};
    case BrandColor::onInk:
        return {0xF5F5F7, 1, 0x1E1E1F, 1};
    case BrandColor::surface:
        return {0xFFFFFF, 1, 0x2C2C2E, 1};
    case BrandColor::hairline:
        return {0x000000, 0.11, 0xFFFFFF, 0.14};
    case BrandColor::subtleFill:
        return {0x000000, 0.055, 0xFFFFFF, 0.10};
    case BrandColor::textPrimary:
        return {0x1D1D1F, 1, 0xF5F5F7, 1};
    case BrandColor::textSecondary:
        return {0x636368, 1, 0xB0B0B4, 1};
    case BrandColor::textTertiary:
        return {0x6E6E73, 1, 0x939397, 1};
    case BrandColor::success:
        return {0x1F7634, 1, 0x30D158, 1};
    case BrandColor::danger:
        return {0xC22C24, 1, 0xFF5B51, 1};
    case BrandColor::controlEdge:
        return {0x7C7C80, 1, 0x8D8D91, 1};
    case BrandColor::raisedFill:
        return {0xFFFFFF, 1, 0x5A5A5E, 1};
    case BrandColor::scrim:
        return {0x000000, 0.25, 0x000000, 0.45};
    case BrandColor::disabledFill:
        return {0xE5E5EA, 1, 0x444446, 1};
    case BrandColor::disabledLabel:
        return {0x7C7C80, 1, 0x98989D, 1};
    }
    // Every enumerator returns above, so only a value outside the enumeration gets here. Having no
    // default case lets the compiler warn when a new enumerator has no pair.
    return {0x000000, 1, 0xFFFFFF, 1};
}

Pair systemPair(SystemColor color)
{
    switch (color) {
    case SystemColor::green:
        return {0x24753C, 1, 0x3CC867, 1};
    case SystemColor::orange:
        return {0x9F520A, 1, 0xF59E35, 1};
    case SystemColor::red:
        return {0xBE312A, 1, 0xF5645B, 1};
    case SystemColor::accent:
        // Looked up rather than copied, so a change to ink reaches the accent too.
        return brandPair(BrandColor::ink);
    case SystemColor::quaternaryFill:
        return {0x000000, 0.05, 0xFFFFFF, 0.07};
    }
    return {0x000000, 1, 0xFFFFFF, 1};
}

// The window backgrounds; the appearance of a palette is read back from them.
constexpr QRgb kLightWindow = 0xF2F2F4;
// Must stay below 128 in lightness, and the light one at 128 or above, or appearanceOf would
// report the wrong appearance.
constexpr QRgb kDarkWindow = 0x1C1C1E;

} // namespace

QColor color(BrandColor color, Appearance appearance)
{
    return pick(brandPair(color), appearance);
}

QColor color(SystemColor color, Appearance appearance)
{
    return pick(systemPair(color), appearance);
}

QColor color(const ThemeColor &themeColor, Appearance appearance)
{
    // The generic lambda is compiled once for each enumeration in the variant, and overload
    // resolution picks the matching colour function. The parameter is called themeColor so that
    // the name color still means those functions in here.
    QColor resolved = std::visit([appearance](auto c) { return color(c, appearance); }, themeColor.color);
    // The two opacities multiply: hairline in the light appearance at opacity 0.5 gives 0.11 * 0.5
    // = 0.055.
    resolved.setAlphaF(float(resolved.alphaF() * themeColor.opacity));
    return resolved;
}

Appearance appearanceOf(const QPalette &palette)
{
    // Lightness is the mean of the largest and smallest channel: the light window gives (242 +
    // 244) / 2 = 243, the dark one (28 + 30) / 2 = 29.
    return palette.color(QPalette::Active, QPalette::Window).lightness() < 128 ? Appearance::dark : Appearance::light;
}

QPalette palette(Appearance appearance)
{
    const bool dark = appearance == Appearance::dark;
    const auto brand = [appearance](BrandColor c) { return color(c, appearance); };
    const QColor window = QColor::fromRgb(dark ? kDarkWindow : kLightWindow);
    const QColor button = dark ? QColor(0x3A, 0x3A, 0x3C) : brand(BrandColor::surface);

    // The arguments go by position: window text, button, light, dark, mid, text, bright text,
    // base, window.
    QPalette palette(brand(BrandColor::textPrimary), button, dark ? QColor(0x54, 0x54, 0x58) : QColor(Qt::white),
                     dark ? QColor(0x10, 0x10, 0x12) : QColor(0xA8, 0xA8, 0xAD),
                     dark ? QColor(0x2C, 0x2C, 0x2E) : QColor(0xC8, 0xC8, 0xCC), brand(BrandColor::textPrimary),
                     dark ? QColor(Qt::white) : QColor(Qt::black), brand(BrandColor::surface), window);
    palette.setColor(QPalette::Shadow, dark ? QColor(Qt::black) : QColor(0x6E, 0x6E, 0x73));
    palette.setColor(QPalette::AlternateBase, dark ? QColor(0x32, 0x32, 0x34) : QColor(0xF7, 0xF7, 0xF8));
    palette.setColor(QPalette::ToolTipBase, brand(BrandColor::surface));
    palette.setColor(QPalette::ToolTipText, brand(BrandColor::textPrimary));
    palette.setColor(QPalette::PlaceholderText, brand(BrandColor::textTertiary));
    palette.setColor(QPalette::Highlight, brand(BrandColor::ink));
    palette.setColor(QPalette::HighlightedText, brand(BrandColor::onInk));
    palette.setColor(QPalette::Link, brand(BrandColor::ink));
    palette.setColor(QPalette::LinkVisited, brand(BrandColor::ink));

    // setColor without a group writes all colour groups, so the disabled values must come after
    // the general ones; set earlier, the disabled highlight would be overwritten by ink.
    const QColor disabledText = brand(BrandColor::textTertiary);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, brand(BrandColor::textTertiary));
    palette.setColor(QPalette::Disabled, QPalette::Base, window);
    return palette;
}

} // namespace quill::BrandPalette
