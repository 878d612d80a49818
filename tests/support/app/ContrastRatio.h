#pragma once

#include <QColor>

#include <algorithm>
#include <cmath>

namespace quill::test {

// WCAG 2.1's relative luminance of an opaque colour (sRGB).
inline double relativeLuminance(const QColor &color)
{
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

// WCAG 2.1's contrast ratio of two opaque colours, 1 to 21.
inline double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `color` (with its alpha) laid over the opaque `background`, as painting
// does: its alpha in 8 bits, the result rounded to 8 bits a channel as a
// screen shows it.
inline QColor over(const QColor &color, const QColor &background)
{
    const double alpha = color.alpha() / 255.0;
    const auto mix = [alpha](int top, int bottom) { return int(std::lround(top * alpha + bottom * (1 - alpha))); };
    return QColor(mix(color.red(), background.red()), mix(color.green(), background.green()),
                  mix(color.blue(), background.blue()));
}

} // namespace quill::test
