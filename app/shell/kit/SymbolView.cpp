/*
 * Draws one named symbol as a square in the middle of the widget. The setters store a value and
 * schedule a repaint; paintEvent then builds a fresh request through imageRequest() and gets the
 * image from SymbolRegistry. No image is kept here, so each paint uses the current palette and
 * screen scale.
 */
#include "SymbolView.h"

#include "platform/symbols/SymbolRegistry.h"

#include <QPainter>

namespace quill {

SymbolView::SymbolView(QString systemImage, int pointSize, ThemeColor color, QWidget *parent)
    : QWidget(parent), m_systemImage(std::move(systemImage)), m_pointSize(pointSize), m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolView::setColor(const ThemeColor &color)
{
    m_color = color;
    update();
}

void SymbolView::setSystemImage(const QString &systemImage)
{
    m_systemImage = systemImage;
    // A repaint is enough, with no new layout: the size hint depends on the point size alone,
    // which is fixed at construction.
    update();
}

QSize SymbolView::sizeHint() const
{
    return {m_pointSize, m_pointSize};
}

SymbolImageRequest SymbolView::imageRequest() const
{
    return {m_systemImage, m_pointSize, BrandPalette::color(m_color, palette()), devicePixelRatioF()};
}

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QImage image = SymbolRegistry::image(imageRequest());
    // Centres the square in logical pixels: a 16-pixel symbol in a widget 28 wide starts at x = 6.
    // The image is scaled into this square, however many pixels it has.
    const QRect target((width() - m_pointSize) / 2, (height() - m_pointSize) / 2, m_pointSize, m_pointSize);
    painter.drawImage(target, image);
}

} // namespace quill
