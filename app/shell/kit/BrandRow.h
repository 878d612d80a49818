#pragma once

#include <QWidget>

namespace quill {

// One row inside a card: its content across the full width, inset 14 at the
// sides and 9 above and below. No background and no separator of its own.
// Content that takes the focus as a whole (a disclosure row) shows it as the
// focus ring round the row, where the inset leaves the ring room.
class BrandRow : public QWidget {
public:
    explicit BrandRow(QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_content;
};

} // namespace quill
