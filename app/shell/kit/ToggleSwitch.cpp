/*
 * Draws a capsule switch over QAbstractButton, which keeps the checked state, handles clicks and
 * keys and emits toggled. The constructor makes the button checkable, sizeHint reserves the track
 * plus a ring margin, and paintEvent places the track, knob and focus ring from the same
 * constants. Colours are picked as theme colours and resolved against the widget's palette at each
 * paint, so no light or dark value is kept between paints.
 */
#include "ToggleSwitch.h"

#include "app/shell/kit/BrandPalette.h"
#include "app/shell/kit/KitPainting.h"

#include <QPainter>

namespace quill {

namespace {

constexpr QSize kTrackSize(36, 20);
constexpr qreal kKnobInset = 2;
// Room around the track for the focus ring.
constexpr int kRingMargin = 3;

} // namespace

ToggleSwitch::ToggleSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const
{
    // 36 by 20 plus 3 on each side gives 42 by 26, exactly what the focus ring fills; a smaller
    // hint would clip the ring.
    return kTrackSize + QSize(2 * kRingMargin, 2 * kRingMargin);
}

ThemeColor ToggleSwitch::trackColor(bool on)
{
    return on ? ThemeColor(SystemColor::accent) : ThemeColor(BrandColor::controlEdge);
}

ThemeColor ToggleSwitch::knobColor(bool on, Appearance appearance)
{
    if (on)
        return BrandColor::onInk;
    // White on light; on dark the primary text's near-white.
    return appearance == Appearance::dark ? BrandColor::textPrimary : BrandColor::surface;
}

bool ToggleSwitch::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.45);
    const QPalette &colors = palette();
    const Appearance appearance = BrandPalette::appearanceOf(colors);
    const auto color = [appearance](ThemeColor c) { return BrandPalette::color(c, appearance); };

    const QRectF track = QRectF(QPointF(0, 0), QSizeF(kTrackSize)).translated((width() - kTrackSize.width()) / 2.0,
                                                                             (height() - kTrackSize.height()) / 2.0);
    const bool on = isChecked();
    paintOutlinedRoundedRect(painter, track, track.height() / 2, color(trackColor(on)));
    // The knob is 20 - 2 * 2 = 16 across. QRectF::right() is the true edge, so with the track's
    // left at 0 the knob starts at 2 when off and at 36 - 2 - 16 = 18 when on.
    const qreal knob = track.height() - 2 * kKnobInset;
    const qreal x = on ? track.right() - kKnobInset - knob : track.left() + kKnobInset;
    const QRectF knobRect(x, track.top() + kKnobInset, knob, knob);
    painter.setPen(QPen(color(BrandColor::hairline), 0.5));
    painter.setBrush(color(knobColor(on, appearance)));
    painter.drawEllipse(knobRect);

    if (hasFocus()) {
        const QRectF ring = track.adjusted(-kRingMargin, -kRingMargin, kRingMargin, kRingMargin);
        paintFocusRing(painter, ring, ring.height() / 2, colors);
    }
}

} // namespace quill
