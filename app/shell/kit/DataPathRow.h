#pragma once

#include <QWidget>

namespace quill {

// One item with an icon, a title and an explanation: the symbol in the
// secondary colour in a 20-pixel column, then the title over the wrapping
// detail.
class DataPathRow : public QWidget {
public:
    DataPathRow(const QString &systemImage, const QString &title, const QString &detail, QWidget *parent = nullptr);
};

} // namespace quill
