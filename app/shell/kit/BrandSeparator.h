#pragma once

#include <QWidget>

namespace quill {

// A full-width hairline, 1 pixel high, between parts of a card; or, made
// vertical, a full-height one between panes.
class BrandSeparator : public QWidget {
public:
    explicit BrandSeparator(QWidget *parent = nullptr);
    static BrandSeparator *vertical(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace quill
