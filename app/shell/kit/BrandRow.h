#pragma once

#include <QWidget>

namespace quill {

// One row inside a card: its content across the full width, inset 14 at the
// sides and 9 above and below. No background and no separator of its own.
class BrandRow : public QWidget {
public:
    explicit BrandRow(QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }

private:
    QWidget *m_content;
};

} // namespace quill
