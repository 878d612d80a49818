/*
 * Fills its whole area with the hairline colour, so the direction of the line is purely a matter
 * of its size limits.
 */
#include "BrandSeparator.h"

#include "app/shell/kit/BrandPalette.h"

#include <QPainter>

namespace quill {

BrandSeparator::BrandSeparator(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

BrandSeparator *BrandSeparator::vertical(QWidget *parent)
{
    auto *line = new BrandSeparator(parent);
    // The constructor fixed the height at 1 by setting both minimum and maximum; both have to be
    // released, or the vertical line would stay one pixel high.
    line->setMinimumHeight(0);
    line->setMaximumHeight(QWIDGETSIZE_MAX);
    line->setFixedWidth(1);
    line->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    return line;
}

void BrandSeparator::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), BrandPalette::color(BrandColor::hairline, palette()));
}

} // namespace quill
