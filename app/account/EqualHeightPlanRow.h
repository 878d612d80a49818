#pragma once

#include <QLayout>
#include <QList>

namespace quill {

// The plans' row: every card gets the same width, the row's width less the
// gaps shared out, and the full height of the row, which is as tall as its
// tallest card at that width. So both offers stand side by side at one size
// whatever their texts.
class EqualHeightPlanRow final : public QLayout {
public:
    explicit EqualHeightPlanRow(int spacing, QWidget *parent = nullptr);
    ~EqualHeightPlanRow() override;

    // The width each of `count` children gets in a row `width` wide; never negative.
    static int columnWidth(int width, int spacing, int count);

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    void setGeometry(const QRect &rect) override;

private:
    int gaps() const;
    static int itemHeight(const QLayoutItem *item, int width);

    QList<QLayoutItem *> m_items;
};

} // namespace quill
