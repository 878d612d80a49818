#pragma once

#include <QList>
#include <QRect>

namespace quill {

// The columns of the language-pack grid at one width: as many cells as fit
// at the narrowest card width, sharing the width with the spacing between
// them; a card takes its cell up to the widest card width, at the cell's
// leading edge. Below one narrowest card there is one column of the whole
// width.
struct PackGridColumns {
    static constexpr int kMinimumWidth = 260;
    static constexpr int kMaximumWidth = 360;
    static constexpr int kSpacing = 14;

    int count = 1;
    int cellWidth = 0;
    int cardWidth = 0;

    bool operator==(const PackGridColumns &) const = default;
};

PackGridColumns packGridColumns(int width);

// Where each card goes, given the grid's origin and width and each card's
// height at the card width: row by row, leading-aligned in its cell, the
// rows `rowSpacing` apart, each as tall as its tallest card.
QList<QRect> packGridPlacement(const QRect &area, const QList<int> &cardHeights, int rowSpacing);
// The height `packGridPlacement` fills for those cards.
int packGridHeight(int width, const QList<int> &cardHeights, int rowSpacing);

} // namespace quill
