/*
 * Arranges cards in a grid whose row heights depend on the width. Measuring and placing both start
 * from visibleItems() and cardHeights(), then leave the column arithmetic to the packGrid
 * functions, so the height reported for a width matches the geometry set at that width.
 */
#include "PackGridLayout.h"

#include "app/packs/model/PackGridColumns.h"

#include <QWidget>

namespace quill {

PackGridLayout::PackGridLayout(QWidget *parent) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

PackGridLayout::~PackGridLayout()
{
    // takeAt returns null once the list is empty, which ends the loop. The layout owns its items,
    // so each is deleted here.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void PackGridLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *PackGridLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

QList<QLayoutItem *> PackGridLayout::visibleItems() const
{
    QList<QLayoutItem *> visible;
    for (QLayoutItem *item : m_items) {
        // An item whose widget is hidden counts as empty, so it leaves no hole in the grid.
        if (!item->isEmpty())
            visible.append(item);
    }
    return visible;
}

QList<int> PackGridLayout::cardHeights(int width) const
{
    const int cardWidth = packGridColumns(width).cardWidth;
    QList<int> heights;
    for (const QLayoutItem *item : visibleItems()) {
        const int content = item->hasHeightForWidth() ? item->heightForWidth(cardWidth) : item->sizeHint().height();
        // Content 200 high with a minimum of 244 gives 244; content 300 high stays 300.
        heights.append(std::max(content, item->minimumSize().height()));
    }
    return heights;
}

int PackGridLayout::heightForWidth(int width) const
{
    return packGridHeight(width, cardHeights(width), kRowSpacing);
}

QSize PackGridLayout::sizeHint() const
{
    // The preferred width holds two columns of minimum width and the gap between them.
    const int width = PackGridColumns::kMinimumWidth * 2 + PackGridColumns::kSpacing;
    return {width, heightForWidth(width)};
}

QSize PackGridLayout::minimumSize() const
{
    return {PackGridColumns::kMinimumWidth, 0};
}

void PackGridLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QList<QLayoutItem *> visible = visibleItems();
    // Heights and items come from the same filtered list in the same order, so index i means the
    // same card in both.
    const QList<QRect> placed = packGridPlacement(rect, cardHeights(rect.width()), kRowSpacing);
    for (qsizetype i = 0; i < visible.size(); ++i)
        visible.at(i)->setGeometry(placed.at(i));
}

} // namespace quill
