#pragma once

#include <QVBoxLayout>
#include <QWidget>

namespace quill {

// A card: its content stacked top to bottom, inset by `padding` and pinned
// to the top-left corner, on a rounded surface with a hairline outline. It
// takes all the width (and, beside other cards, the height) it is offered.
// The outline is part of the background, so content drawn to the edge (a
// padding of 0) covers it.
class BrandCard : public QWidget {
public:
    explicit BrandCard(qreal padding, QWidget *parent = nullptr);

    static constexpr qreal kCornerRadius = 12;

    // Adds a view below the ones before it.
    void addContent(QWidget *content);
    QVBoxLayout *contentLayout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_layout;
};

} // namespace quill
