#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace quill {

class BrandCard;

// One group of a settings form: an optional header, its rows in one card
// with a hairline between rows, and an optional footer that wraps.
class FormSection : public QWidget {
public:
    explicit FormSection(const QString &header = {}, const QString &footer = {}, QWidget *parent = nullptr);

    // A header made of more than its title (a title and a counter).
    void setHeaderWidget(QWidget *header);
    // Adds a row below the others, inset like every card row.
    void addRow(QWidget *row);
    int rowCount() const { return m_rows; }

private:
    QVBoxLayout *m_layout;
    QWidget *m_header = nullptr;
    BrandCard *m_card;
    int m_rows = 0;
};

} // namespace quill
