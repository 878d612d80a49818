/*
 * Stacks the widgets it is given in a vertical layout and paints a rounded, outlined surface
 * behind them, in colours read from the palette at each repaint.
 */
#include "BrandCard.h"

#include "app/shell/kit/BrandPalette.h"
#include "app/shell/kit/KitPainting.h"

#include <QPainter>

namespace quill {

BrandCard::BrandCard(qreal padding, QWidget *parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    const int inset = qRound(padding);
    m_layout->setContentsMargins(inset, inset, inset, inset);
    // No gap is added between contents; spacing has to come from them or through contentLayout().
    m_layout->setSpacing(0);
    m_layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void BrandCard::addContent(QWidget *content)
{
    // The layout makes the card the content's parent, so the content is deleted with it.
    m_layout->addWidget(content);
}

void BrandCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintOutlinedRoundedRect(painter, rect(), kCornerRadius, BrandPalette::color(BrandColor::surface, palette()),
                             BrandPalette::color(BrandColor::hairline, palette()));
}

} // namespace quill
