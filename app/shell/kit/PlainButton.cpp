/*
 * Draws two flat push buttons by hand: neither paint method calls QPushButton's own, so a state
 * shows only where it is painted here. Setters store a flag and ask for a repaint, and painting
 * then reads the flags with the pressed and focus states. Both classes offer a key to ButtonKeys
 * first and hand QPushButton only what that declines.
 */
#include "PlainButton.h"

#include "app/shell/kit/BrandPalette.h"
#include "app/shell/kit/ButtonKeys.h"
#include "app/shell/kit/KitPainting.h"

#include <QKeyEvent>
#include <QPainter>

namespace quill {

namespace {

constexpr int kLinkPadding = 3;

} // namespace

PlainButton::PlainButton(QWidget *parent) : QPushButton(parent)
{
    setFlat(true);
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
}

void PlainButton::setCurrent(bool current)
{
    m_current = current;
    update();
}

void PlainButton::setBordered(bool bordered)
{
    m_bordered = bordered;
    update();
}

void PlainButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The border wins over the current state: a bordered row that is also current keeps its face
    // and takes the quiet fill only while pressed.
    if (m_bordered) {
        // The active colour group is named so that the face stays the same in an inactive window.
        QColor face = palette().color(QPalette::Active, QPalette::Button);
        if (isDown())
            face = BrandPalette::color(BrandColor::subtleFill, palette());
        paintOutlinedRoundedRect(painter, rect(), m_radius, face, BrandPalette::color(BrandColor::hairline, palette()));
    } else if (isDown() || m_current) {
        paintOutlinedRoundedRect(painter, rect(), m_radius, BrandPalette::color(BrandColor::subtleFill, palette()));
    }
    if (hasFocus())
        paintFocusRing(painter, rect(), m_radius, palette());
}

void PlainButton::keyPressEvent(QKeyEvent *event)
{
    if (!ButtonKeys::pressOnReturn(*this, *event))
        QPushButton::keyPressEvent(event);
}

// QPushButton gets "Q&A" as "Q&&A", which makes no shortcut, while `m_label` keeps the given text
// for measuring and drawing.
LinkButton::LinkButton(const QString &text, QWidget *parent)
    : QPushButton(QString(text).replace(u'&', QStringLiteral("&&")), parent), m_label(text)
{
    setAccessibleName(text);
    setFlat(true);
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint as the pointer enters and leaves; `paintEvent` reads `underMouse` only when
    // it runs.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LinkButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_label) + 2 * kLinkPadding, metrics.height() + 2 * kLinkPadding};
}

void LinkButton::keyPressEvent(QKeyEvent *event)
{
    if (!ButtonKeys::pressOnReturn(*this, *event))
        QPushButton::keyPressEvent(event);
}

void LinkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QFont face = font();
    // Underlined: in the brand's ink, the line is what tells a link from text.
    face.setUnderline(true);
    painter.setFont(face);
    QColor ink = palette().color(QPalette::Link);
    // Pressed wins over hovered: 0.6 while down, else 0.8.
    if (isDown() || underMouse())
        ink.setAlphaF(isDown() ? 0.6f : 0.8f);
    painter.setPen(ink);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_label);
    if (hasFocus())
        paintFocusRing(painter, rect(), 4, palette());
}

} // namespace quill
