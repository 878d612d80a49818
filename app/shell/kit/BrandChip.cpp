/*
 * Lays out two labels side by side and paints a capsule behind them, its fill looked up in the
 * widget's palette at each paint.
 */
#include "BrandChip.h"

#include "app/shell/kit/BrandPalette.h"
#include "app/shell/kit/KitPainting.h"
#include "app/shell/kit/KitText.h"
#include "app/shell/kit/TextStyles.h"

#include <QHBoxLayout>

namespace quill {

BrandChip::BrandChip(const QString &label, const QString &value, QWidget *parent)
    : QWidget(parent),
      m_label(makeLabel(label, TextStyles::systemFont(11.5), BrandColor::textSecondary)),
      m_value(makeLabel(value, TextStyles::systemFont(11.5, QFont::DemiBold), BrandColor::textPrimary))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(9, 4, 9, 4);
    layout->setSpacing(5);
    layout->addWidget(m_label, 0, Qt::AlignVCenter);
    layout->addWidget(m_value, 0, Qt::AlignVCenter);
    // Fixed both ways holds the chip at its size hint, so spare room in a layout does not stretch
    // the capsule.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void BrandChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Half the height as the radius makes the ends semicircles at any text height: a chip 24 high
    // gets 12.
    paintOutlinedRoundedRect(painter, rect(), height() / 2.0, BrandPalette::color(BrandColor::subtleFill, palette()));
}

} // namespace quill
