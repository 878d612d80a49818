/*
 * Lays items out like centred text: rows are filled from left to right, wrapped at the width and
 * centred one by one. The height depends on the width, so it is known only after setGeometry has
 * run arrange; the result is kept in m_height, which sizeHint then reports. Items that are empty,
 * such as hidden widgets, take no space or spacing.
 */
#include "CenteredFlowLayout.h"

#include <QWidget>

#include <algorithm>

namespace quill {

CenteredFlowLayout::CenteredFlowLayout(QWidget *parent, int spacing) : QLayout(parent), m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

CenteredFlowLayout::~CenteredFlowLayout()
{
    // takeAt gives null once the list is empty, which ends the loop. The layout owns its items,
    // but deleting a widget's item leaves the widget to its parent.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void CenteredFlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *CenteredFlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem *CenteredFlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QSize CenteredFlowLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        width += (width > 0 ? m_spacing : 0) + item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    // The width is that of a single row holding everything. A negative m_height means no arranged
    // height yet, so the tallest item stands in.
    return {width, m_height >= 0 ? m_height : height};
}

QSize CenteredFlowLayout::minimumSize() const
{
    // One item to a row at the narrowest.
    QSize size;
    for (const QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    }
    return size;
}

void CenteredFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const int height = arrange(rect);
    // Without this return every pass would ask for another one, even with nothing changed.
    if (height == m_height)
        return;
    m_height = height;
    // The container asks again on its next pass; the width does not depend
    // on the height, so this settles at once.
    if (QWidget *widget = parentWidget())
        widget->updateGeometry();
}

int CenteredFlowLayout::arrange(const QRect &rect)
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
            // The first item is exempt, or one wider than the row would leave end at first and the
            // outer loop would not advance. With width 200, spacing 8 and three items of 90, the
            // row reaches 188, and 286 breaks it.
            if (end > first && next > rect.width())
                break;
            rowWidth = next;
            rowHeight = std::max(rowHeight, hint.height());
            ++end;
        }
        // The 188 wide row in 200 starts 6 in; a row that is too wide starts at the left edge
        // instead of at a negative offset.
        int x = rect.x() + std::max(0, (rect.width() - rowWidth) / 2);
        for (qsizetype i = first; i < end; ++i) {
            const QSize hint = visible[i]->sizeHint();
            visible[i]->setGeometry(QRect(QPoint(x, top + (rowHeight - hint.height()) / 2), hint));
            x += hint.width() + m_spacing;
        }
        top += rowHeight + (end < visible.size() ? m_spacing : 0);
        first = end;
    }
    return top - rect.y();
}

} // namespace quill
