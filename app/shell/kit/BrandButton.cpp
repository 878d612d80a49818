/*
 * Sizes and draws a push button in one of four styles and decides when it may be pressed. setBusy
 * and setInUse both end in applyUse, which turns their flags into blocked signals and, once
 * setInUse has been called, into Qt's enabled state. Keys, the pointer and click() are held off
 * separately, in keyPressEvent, hitButton and applyUse, all by the answer of takesPresses.
 * paintEvent reads the same flags, and its room for the indicator has to match what sizeHint adds.
 */
#include "BrandButton.h"

#include "app/shell/kit/AccessibleFace.h"
#include "app/shell/kit/ActivityIndicator.h"
#include "app/shell/kit/BrandPalette.h"
#include "app/shell/kit/ButtonKeys.h"
#include "app/shell/kit/KitPainting.h"
#include "app/shell/kit/TextStyles.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

namespace quill {

namespace {

constexpr qreal kPressedOpacity = 0.82;
// Also the least height of large buttons in the other two styles.
constexpr int kBrandMinimumHeight = 30;
constexpr int kIndicatorSize = 14;
constexpr int kIndicatorGap = 6;

} // namespace

BrandButton::BrandButton(const QString &text, BrandButtonStyle style, QWidget *parent)
    : QPushButton(text, parent), m_style(style)
{
    switch (style) {
    case BrandButtonStyle::filled:
        setFont(TextStyles::systemFont(13, QFont::DemiBold));
        break;
    case BrandButtonStyle::outline:
        setFont(TextStyles::systemFont(13, QFont::Medium));
        break;
    case BrandButtonStyle::prominent:
    case BrandButtonStyle::bordered:
        setFont(TextStyles::font(TextStyle::body, style == BrandButtonStyle::prominent ? QFont::Medium : QFont::Normal));
        break;
    }
    setCursor(Qt::PointingHandCursor);
    // The height is fixed to sizeHint in every style, so whatever changes the hint has to call
    // updateGeometry.
    setSizePolicy(isBrandStyle() ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

bool BrandButton::isBrandStyle() const
{
    return m_style == BrandButtonStyle::filled || m_style == BrandButtonStyle::outline;
}

void BrandButton::setLarge(bool large)
{
    m_large = large;
    updateGeometry();
}

void BrandButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    // The timer is made for the first spell of work and kept for later ones; the step is not
    // reset, so the ticks go on from where they stopped.
    if (busy && !m_busyTimer) {
        m_busyTimer = new QTimer(this);
        m_busyTimer->setInterval(80);
        connect(m_busyTimer, &QTimer::timeout, this, [this] {
            m_busyStep = (m_busyStep + 1) % 12;
            update();
        });
    }
    if (m_busyTimer)
        busy ? m_busyTimer->start() : m_busyTimer->stop();
    // Comes after m_busy is set, since takesPresses reads it. When work ends on a button that
    // setInUse put out of use and that lacks the keyboard, this call disables it.
    applyUse();
    updateGeometry();
}

// From the first call on, applyUse rules the enabled state, and a direct setEnabled lasts only
// until applyUse runs again.
void BrandButton::setInUse(bool inUse)
{
    m_inUse = inUse;
    m_usesInUse = true;
    applyUse();
}

// Brings signals, enabled state and look in line with the flags, so it has to run after each
// change of them. Blocking silences every signal of the button, not just clicked; the busy timer
// is an object of its own and still ticks.
void BrandButton::applyUse()
{
    // A screen reader's press calls click(), which no event reaches: what a
    // press would start hears nothing of it meanwhile.
    blockSignals(!takesPresses());
    // The window's focusWidget() stays the same while the window is inactive, where hasFocus()
    // would turn false, so switching to another window does not disable the button.
    if (m_usesInUse)
        setEnabled(m_inUse || m_busy || window()->focusWidget() == this);
    update();
}

qreal BrandButton::opacityFor(bool pressed)
{
    return pressed ? kPressedOpacity : 1.0;
}

// Checks m_inUse as well as isEnabled(), since a button out of use stays enabled while it holds
// the keyboard and must look grey all the same.
bool BrandButton::drawsOutOfUse() const
{
    return !isBrandStyle() && (!isEnabled() || !m_inUse) && !m_busy;
}

QSize BrandButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int sidePadding = isBrandStyle() ? 14 : (m_large ? 16 : 12);
    const int height = isBrandStyle() || m_large ? kBrandMinimumHeight : 26;
    // With a 60 pixel label, a bordered button asks for 60 + 24 = 84 across, and for 14 + 6 more,
    // 104, while busy.
    const int indicator = m_busy ? kIndicatorSize + (text().isEmpty() ? 0 : kIndicatorGap) : 0;
    return {metrics.horizontalAdvance(text()) + indicator + 2 * sidePadding, std::max(height, metrics.height() + 8)};
}

QSize BrandButton::minimumSizeHint() const
{
    return sizeHint();
}

void BrandButton::keyPressEvent(QKeyEvent *event)
{
    // Taken, so that they reach no default button either.
    const bool pressKey = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return
                          || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Select;
    if (!takesPresses() && pressKey) {
        // A held key repeats, but the help is said only for its first press.
        if (m_busy && !m_busyHelp.isEmpty() && !event->isAutoRepeat())
            AnnouncedLabel::announceAlone(this, m_busyHelp);
        event->accept();
        return;
    }
    if (!ButtonKeys::pressOnReturn(*this, *event))
        QPushButton::keyPressEvent(event);
}

void BrandButton::focusOutEvent(QFocusEvent *event)
{
    QPushButton::focusOutEvent(event);
    // Held for the keyboard only while it had it.
    if (m_usesInUse && !m_inUse)
        applyUse();
}

// QAbstractButton asks this before a mouse press takes hold, so answering false keeps the pointer
// from pressing a button that is still enabled.
bool BrandButton::hitButton(const QPoint &pos) const
{
    return takesPresses() && QPushButton::hitButton(pos);
}

void BrandButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(opacityFor(isDown()));
    const QPalette &colors = palette();
    const auto color = [&colors](ThemeColor c) { return BrandPalette::color(c, colors); };

    QColor fill, outline = Qt::transparent, label;
    qreal radius = 7;
    const bool onInk = m_style == BrandButtonStyle::filled || m_style == BrandButtonStyle::prominent;
    switch (m_style) {
    case BrandButtonStyle::filled:
        fill = color(BrandColor::ink);
        label = color(BrandColor::onInk);
        break;
    case BrandButtonStyle::outline:
        fill = color(BrandColor::subtleFill);
        outline = color(BrandColor::hairline);
        label = color(BrandColor::textPrimary);
        break;
    case BrandButtonStyle::prominent:
        fill = color(SystemColor::accent);
        label = color(BrandColor::onInk);
        radius = 6;
        break;
    case BrandButtonStyle::bordered:
        // Names the Active group so that a disabled button keeps the same face; only its label
        // greys.
        fill = colors.color(QPalette::Active, QPalette::Button);
        outline = color(BrandColor::hairline);
        label = color(BrandColor::textPrimary);
        radius = 6;
        break;
    }
    // Out of use: greyed, its label still legible (3:1 on its face).
    if (drawsOutOfUse()) {
        if (m_style == BrandButtonStyle::prominent)
            fill = color(BrandColor::disabledFill);
        label = color(BrandColor::disabledLabel);
    }
    paintOutlinedRoundedRect(painter, rect(), radius, fill, outline);
    painter.setPen(label);
    painter.setFont(font());
    QRect labelRect = rect();
    if (m_busy) {
        const int textWidth = text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text()) + kIndicatorGap;
        // Centres indicator, gap and label as one: at width 120 with a 60 pixel label, left is
        // (120 - 14 - 66) / 2 = 20, the label starts at 40 and ends at 100, leaving 20 on both
        // sides.
        const int left = (width() - kIndicatorSize - textWidth) / 2;
        ActivityIndicator::paint(painter, QRectF(left, (height() - kIndicatorSize) / 2.0, kIndicatorSize, kIndicatorSize),
                                 m_busyStep, label);
        labelRect.setLeft(left + kIndicatorSize + kIndicatorGap);
        painter.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    } else {
        painter.drawText(labelRect, Qt::AlignCenter | Qt::TextSingleLine, text());
    }

    if (hasFocus() && focusPolicy() != Qt::NoFocus) {
        // Undoes the dimming of a pressed button, so that the focus ring keeps its full strength.
        painter.setOpacity(1.0);
        onInk ? paintFocusRingOnInk(painter, rect(), radius, colors) : paintFocusRing(painter, rect(), radius, colors);
    }
}

} // namespace quill
