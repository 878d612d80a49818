/*
 * Computes the card grid from plain numbers, without touching widgets. packGridColumns turns a
 * width into columns, packGridPlacement walks the cards row by row with them, and packGridHeight
 * runs that same placement at the origin, so height and placement follow one calculation.
 */
#include "PackGridColumns.h"

#include <algorithm>

namespace quill {

PackGridColumns packGridColumns(int width)
{
    width = std::max(width, 0);
    PackGridColumns columns;
    using C = PackGridColumns;
    // The last column has no spacing after it, hence the kSpacing added to the width. Width 800
    // gives 814 / 274 = 2 columns, cells of (800 - 14) / 2 = 393 and cards held to 360.
    columns.count = std::max(1, (width + C::kSpacing) / (C::kMinimumWidth + C::kSpacing));
    columns.cellWidth = (width - (columns.count - 1) * C::kSpacing) / columns.count;
    columns.cardWidth = std::min(columns.cellWidth, int(C::kMaximumWidth));
    return columns;
}

QList<QRect> packGridPlacement(const QRect &area, const QList<int> &cardHeights, int rowSpacing)
{
    const PackGridColumns columns = packGridColumns(area.width());
    QList<QRect> placed;
    placed.reserve(cardHeights.size());
    int top = area.top();
    for (qsizetype rowStart = 0; rowStart < cardHeights.size(); rowStart += columns.count) {
        const qsizetype rowEnd = std::min(rowStart + columns.count, cardHeights.size());
        // The cards of a row end level: each is as tall as the tallest, so
        // their switches and buttons (at the bottom) line up.
        const int rowHeight = *std::max_element(cardHeights.begin() + rowStart, cardHeights.begin() + rowEnd);
        for (qsizetype i = rowStart; i < rowEnd; ++i) {
            const int column = int(i - rowStart);
            const int left = area.left() + column * (columns.cellWidth + PackGridColumns::kSpacing);
            placed.append(QRect(left, top, columns.cardWidth, rowHeight));
        }
        top += rowHeight + rowSpacing;
    }
    return placed;
}

int packGridHeight(int width, const QList<int> &cardHeights, int rowSpacing)
{
    const QList<QRect> placed = packGridPlacement(QRect(0, 0, width, 0), cardHeights, rowSpacing);
    int bottom = 0;
    // QRect::bottom() is top + height - 1, so one is added back. No cards give 0, and the spacing
    // after the last row is not counted.
    for (const QRect &rect : placed)
        bottom = std::max(bottom, rect.bottom() + 1);
    return bottom;
}

} // namespace quill
