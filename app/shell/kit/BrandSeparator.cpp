#include "BrandSeparator.h"

#include "app/shell/kit/BrandPalette.h"

#include <QPainter>

namespace quill {

BrandSeparator::BrandSeparator(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void BrandSeparator::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), BrandPalette::color(BrandColor::hairline, palette()));
}

} // namespace quill
