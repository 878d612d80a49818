#include "TextStyles.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QWidget>

#include <algorithm>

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

// The face the desktop draws Latin text with. Desktops name a generic family
// ("Sans Serif") that is no face of its own: in a list of families Qt skips
// such a name, and the next family would draw everything, Latin letters and
// their quotes and apostrophes included.
QString latinFamily()
{
    return QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
}

bool chineseInterface = false;

// Each glyph comes from the first family that has it. Both faces have the
// quotes, apostrophes, dashes and ellipses the two scripts share, so the
// interface's own script goes first: English keeps its narrow apostrophe,
// Chinese its full-width quotes.
QStringList interfaceFamilies()
{
    const QString latin = latinFamily();
    return chineseInterface ? QStringList{kChineseFallback, latin} : QStringList{latin, kChineseFallback};
}

// `font` in the interface's order if it is a text style font of either order.
bool reorder(QFont &font)
{
    const QStringList families = font.families();
    const QStringList wanted = interfaceFamilies();
    if (families == wanted || families != QStringList{wanted.at(1), wanted.at(0)})
        return false;
    font.setFamilies(wanted);
    return true;
}

// Points at 96 dpi for a size given in logical pixels.
constexpr qreal kPointsPerPixel = 72.0 / 96.0;

QFont sized(QFont font, qreal pixels, QFont::Weight weight)
{
    font.setPointSizeF(pixels * kPointsPerPixel);
    font.setWeight(weight);
    return font;
}

} // namespace

void setChineseInterface(bool chinese)
{
    if (chinese == chineseInterface)
        return;
    chineseInterface = chinese;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // Fonts made for the other language are reordered in place; widgets
    // without a font of their own follow the application's.
    if (QFont font = QApplication::font(); reorder(font))
        QApplication::setFont(font);
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        if (!widget->testAttribute(Qt::WA_SetFont))
            continue;
        if (QFont font = widget->font(); reorder(font))
            widget->setFont(font);
    }
}

bool needsSecondFace(QStringView text)
{
    if (chineseInterface)
        return false;
    const QList<uint> codePoints = text.toUcs4();
    return std::any_of(codePoints.begin(), codePoints.end(),
                       [](uint codePoint) { return QChar::script(char32_t(codePoint)) == QChar::Script_Han; });
}

QFont systemFont(qreal pixels, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    font.setFamilies(interfaceFamilies());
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
