#include "KitStyle.h"

#include "app/shell/kit/BrandPalette.h"
#include "app/shell/kit/KitPainting.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>

namespace quill {

namespace {

constexpr qreal kButtonRadius = 6;

} // namespace

KitStyle::KitStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

void KitStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                  const QWidget *widget) const
{
    if (control == CC_ComboBox) {
        // The face is the kit's bordered button (below), which has no mark of
        // focus of its own; a combo box takes Space and the arrow keys.
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        if (option->state & State_HasFocus)
            paintFocusRing(*painter, QRectF(option->rect), kButtonRadius, option->palette);
        return;
    }
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !bar)
        return QProxyStyle::drawComplexControl(control, option, painter, widget);
    const QRect slider = subControlRect(control, option, SC_ScrollBarSlider, widget);
    if (!slider.isValid() || bar->minimum == bar->maximum)
        return;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const bool active = (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & (State_MouseOver | State_Sunken));
    // A thumb narrower than the bar, away from its edges.
    const QRectF thumb = horizontal ? QRectF(slider).adjusted(2, 3, -2, -3) : QRectF(slider).adjusted(3, 2, -3, -2);
    const qreal radius = (horizontal ? thumb.height() : thumb.width()) / 2;
    paintOutlinedRoundedRect(*painter, thumb, radius,
                             BrandPalette::color(ThemeColor(BrandColor::textSecondary, active ? 0.8 : 0.5), bar->palette));
}

void KitStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const
{
    if (element == PE_FrameFocusRect) {
        paintFocusRing(*painter, QRectF(option->rect), 6, option->palette);
        return;
    }
    if (element == PE_PanelButtonCommand) {
        // The face of the buttons the style draws (an alert's, a combo box's) is
        // the kit's bordered button; an alert's default one is outlined in ink.
        const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
        const bool isDefault = button && button->features.testFlag(QStyleOptionButton::DefaultButton);
        painter->save();
        if (!(option->state & State_Enabled))
            painter->setOpacity(0.45);
        else if (option->state & (State_Sunken | State_On))
            painter->setOpacity(0.82);
        paintOutlinedRoundedRect(*painter, QRectF(option->rect), kButtonRadius,
                                 option->palette.color(QPalette::Active, QPalette::Button),
                                 BrandPalette::color(isDefault ? BrandColor::ink : BrandColor::hairline, option->palette));
        painter->restore();
        return;
    }
    // A text field is a rounded box whose edge shows where it is at 3:1 (the
    // field of a combo or spin box is part of that control's face).
    const QWidget *host = widget ? widget->parentWidget() : nullptr;
    if (element == PE_PanelLineEdit && !qobject_cast<const QComboBox *>(host) &&
        !qobject_cast<const QAbstractSpinBox *>(host)) {
        const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
        if (frame && frame->lineWidth > 0) {
            paintOutlinedRoundedRect(*painter, QRectF(option->rect), 5, option->palette.color(QPalette::Base),
                                     BrandPalette::color(BrandColor::controlEdge, option->palette));
            if (option->state & State_HasFocus)
                paintFocusRing(*painter, QRectF(option->rect), 5, option->palette);
            return;
        }
    }
    // The default button's mark is its outline.
    if (element == PE_FrameDefaultButton)
        return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

} // namespace quill
