/*
 * Places cards side by side in equal columns. The height query and the final placement both take
 * the column from columnWidth, so cards are measured at the width they are given. The layout owns
 * its items until takeAt hands one over.
 */
#include "EqualHeightPlanRow.h"

#include <algorithm>

namespace quill {

EqualHeightPlanRow::EqualHeightPlanRow(int spacing, QWidget *parent) : QLayout(parent)
{
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

EqualHeightPlanRow::~EqualHeightPlanRow()
{
    // Deletes the layout items only; a widget inside one belongs to its parent widget.
    qDeleteAll(m_items);
}

int EqualHeightPlanRow::columnWidth(int width, int spacing, int count)
{
    if (count <= 0)
        return 0;
    // Whole pixels: three children in 100 with spacing 10 get (100 - 20) / 3 = 26 each, and the 2
    // left over stay empty at the right.
    return std::max(0, (width - spacing * std::max(count - 1, 0)) / count);
}

void EqualHeightPlanRow::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *EqualHeightPlanRow::takeAt(int index)
{
    // Null past the end stops the usual loop that empties a layout with takeAt(0).
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

int EqualHeightPlanRow::gaps() const
{
    return spacing() * std::max(count() - 1, 0);
}

int EqualHeightPlanRow::itemHeight(const QLayoutItem *item, int width)
{
    // Wrapped text grows taller as the column narrows, which the size hint alone would miss.
    return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

QSize EqualHeightPlanRow::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : m_items) {
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    return m_items.isEmpty() ? QSize(0, 0) : QSize(width + gaps(), height);
}

QSize EqualHeightPlanRow::minimumSize() const
{
    // Equal columns: the row is as narrow as its widest child's minimum allows.
    int widest = 0;
    int height = 0;
    for (const QLayoutItem *item : m_items) {
        // Minimums of 120 and 200 with spacing 10 give 200 * 2 + 10 = 410.
        widest = std::max(widest, item->minimumSize().width());
        height = std::max(height, item->minimumSize().height());
    }
    return m_items.isEmpty() ? QSize(0, 0) : QSize(widest * count() + gaps(), height);
}

int EqualHeightPlanRow::heightForWidth(int width) const
{
    const int column = columnWidth(width, spacing(), count());
    int height = 0;
    for (const QLayoutItem *item : m_items)
        height = std::max(height, itemHeight(item, column));
    return height;
}

void EqualHeightPlanRow::setGeometry(const QRect &rect)
{
    // The base class stores the rectangle that geometry() returns.
    QLayout::setGeometry(rect);
    const int column = columnWidth(rect.width(), spacing(), count());
    for (int index = 0; index < count(); ++index)
        m_items[index]->setGeometry(QRect(rect.x() + index * (column + spacing()), rect.y(), column, rect.height()));
}

} // namespace quill
