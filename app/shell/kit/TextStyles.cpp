#include "TextStyles.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace quill::TextStyles {

namespace {

struct StyleMetrics {
    qreal pixels;
    QFont::Weight weight;
};

StyleMetrics metricsOf(TextStyle style)
{
    switch (style) {
    case TextStyle::largeTitle:
        return {26, QFont::Normal};
    case TextStyle::title2:
        return {17, QFont::Normal};
    case TextStyle::title3:
        return {15, QFont::Normal};
    case TextStyle::headline:
        return {13, QFont::DemiBold};
    case TextStyle::body:
        return {13, QFont::Normal};
    case TextStyle::callout:
        return {12, QFont::Normal};
    case TextStyle::caption:
        return {10, QFont::Normal};
    }
    return {13, QFont::Normal};
}

// Han characters borrow glyphs from whichever face the font database finds
// first (often a Japanese one); naming the Simplified Chinese face keeps
// Chinese text in its own letterforms wherever that face is installed.
const QString kChineseFallback = QStringLiteral("Noto Sans CJK SC");

// Points at 96 dpi for a size given in logical pixels.
constexpr qreal kPointsPerPixel = 72.0 / 96.0;

QFont sized(QFont font, qreal pixels, QFont::Weight weight)
{
    font.setPointSizeF(pixels * kPointsPerPixel);
    font.setWeight(weight);
    return font;
}

} // namespace

QFont systemFont(qreal pixels, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    font.setFamilies({font.family(), kChineseFallback});
    return sized(font, pixels, weight);
}

QFont font(TextStyle style)
{
    const StyleMetrics metrics = metricsOf(style);
    return systemFont(metrics.pixels, metrics.weight);
}

QFont font(TextStyle style, QFont::Weight weight)
{
    return systemFont(metricsOf(style).pixels, weight);
}

QFont monospacedDigits(const QFont &font)
{
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSizeF(font.pointSizeF());
    fixed.setWeight(font.weight());
    return fixed;
}

QFont withLetterSpacing(QFont font, qreal points)
{
    // Absolute spacing counts logical pixels, which are the designs' points.
    font.setLetterSpacing(QFont::AbsoluteSpacing, points);
    return font;
}

} // namespace quill::TextStyles
