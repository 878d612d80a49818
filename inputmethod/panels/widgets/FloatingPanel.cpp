/*
 * Sets up a frameless window that stays on top without taking the focus, and paints its rounded
 * background; each show picks the palette afresh and lets the subclass recolour itself before the
 * window appears.
 */
#include "FloatingPanel.h"

#include <QPainter>
#include <QPainterPath>

namespace quill {

// `darkAppearance` is called during construction already, so it must not be empty.
FloatingPanel::FloatingPanel(double cornerRadius, std::function<bool()> darkAppearance, bool takesMouse)
    : QWidget(nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                  | Qt::X11BypassWindowManagerHint | (takesMouse ? Qt::WindowFlags() : Qt::WindowTransparentForInput)),
      m_cornerRadius(cornerRadius),
      m_darkAppearance(std::move(darkAppearance)),
      m_palette(PanelPalette::forAppearance(m_darkAppearance()))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void FloatingPanel::showAtPoint(const QPointF &topLeft)
{
    m_palette = PanelPalette::forAppearance(m_darkAppearance());
    applyPalette();
    move(topLeft.toPoint());
    show();
    raise();
    update();
}

void FloatingPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    // A one-pixel pen is centred on its path; moved in by half a pixel, the border falls on whole
    // pixels and stays inside the window.
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_cornerRadius, m_cornerRadius);
    painter.fillPath(outline, m_palette.background);
    painter.setPen(QPen(m_palette.border, 1));
    painter.drawPath(outline);
}

} // namespace quill
