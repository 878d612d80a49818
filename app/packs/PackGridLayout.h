#pragma once

#include <QLayout>
#include <QList>

namespace quill {

// The language-pack grid: cards in rows of as many columns as fit (see
// packGridColumns), each at least its minimum height and as tall as its
// content needs at the card width, the rows 14 apart. Its height follows
// its width, so the page scrolls to the last row.
class PackGridLayout final : public QLayout {
public:
    static constexpr int kRowSpacing = 14;

    explicit PackGridLayout(QWidget *parent = nullptr);
    ~PackGridLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Each visible card's height at the card width of a grid `width` wide.
    QList<int> cardHeights(int width) const;
    QList<QLayoutItem *> visibleItems() const;

    QList<QLayoutItem *> m_items;
};

} // namespace quill
