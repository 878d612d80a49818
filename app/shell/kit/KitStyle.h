#pragma once

#include <QProxyStyle>

namespace quill {

// The Fusion style with the kit's own touches where Fusion's look is not
// the kit's: scroll bars are a rounded thumb in the secondary text colour on
// no track (visible in both appearances), the focus frame of the style's own
// controls is the kit's focus ring (a combo box's too), the buttons it draws
// have the kit's bordered face and its text fields are rounded boxes in the
// control edge.
class KitStyle final : public QProxyStyle {
public:
    KitStyle();

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
};

} // namespace quill
