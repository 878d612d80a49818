/*
 * Places items row by row at their size hints, each centred vertically in its row. setGeometry()
 * runs arrange(), which returns the height of the rows; m_height keeps it, sizeHint() reports it,
 * and a change makes the parent ask for the hint again. Items that report isEmpty() take no room
 * in placing or in the hints.
 */
#include "WrappingRowLayout.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace quill {

WrappingRowLayout::WrappingRowLayout(QWidget *parent, int spacing) : QLayout(parent), m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

WrappingRowLayout::~WrappingRowLayout()
{
    // The layout owns its items; takeAt(0) gives null once the list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void WrappingRowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *WrappingRowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem *WrappingRowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QSize WrappingRowLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        // Hints of 80 and 60 with a spacing of 6 give 80 + 6 + 60 = 146.
        width += (width > 0 ? m_spacing : 0) + item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    return {width, m_height >= 0 ? m_height : height};
}

QSize WrappingRowLayout::minimumSize() const
{
    // One item to a row at the narrowest.
    QSize size;
    for (const QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    }
    return size;
}

void WrappingRowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const int height = arrange(rect);
    // An unchanged height has to stop here, or every layout pass would request another.
    if (height == m_height)
        return;
    m_height = height;
    // The container asks again on its next pass; the width does not depend
    // on the height, so this settles at once.
    if (QWidget *widget = parentWidget())
        widget->updateGeometry();
}

int WrappingRowLayout::arrange(const QRect &rect)
{
    QList<QLayoutItem *> visible;
    for (QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            visible.append(item);
    }
    int top = rect.y();
    qsizetype first = 0;
    while (first < visible.size()) {
        // As many items as fit the width, always at least one.
        qsizetype end = first;
        int rowWidth = 0;
        int rowHeight = 0;
        while (end < visible.size()) {
            const QSize hint = visible[end]->sizeHint();
            const int next = rowWidth + (end > first ? m_spacing : 0) + hint.width();
            // With width 200, spacing 6 and hints 90, 90 and 50, the second item ends at 186 and
            // the third would end at 242, so it opens the next row. Without the end > first test,
            // an item wider than the rect would leave end at first and the outer loop would not
            // finish.
            if (end > first && next > rect.width())
                break;
            rowWidth = next;
            rowHeight = std::max(rowHeight, hint.height());
            ++end;
        }
        const Qt::LayoutDirection direction = parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
        int x = rect.x();
        for (qsizetype i = first; i < end; ++i) {
            const QSize hint = visible[i]->sizeHint();
            const QRect placed(QPoint(x, top + (rowHeight - hint.height()) / 2), hint);
            // x runs from left to right throughout; visualRect() mirrors the result within rect
            // for right-to-left.
            visible[i]->setGeometry(QStyle::visualRect(direction, rect, placed));
            x += hint.width() + m_spacing;
        }
        top += rowHeight + (end < visible.size() ? m_spacing : 0);
        first = end;
    }
    return top - rect.y();
}

} // namespace quill
