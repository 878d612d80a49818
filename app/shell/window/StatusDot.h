#pragma once

#include <QWidget>

namespace quill {

// The red 7-point dot that marks an available update.
class StatusDot : public QWidget {
public:
    static constexpr int kDiameter = 7;

    explicit StatusDot(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {kDiameter, kDiameter}; }

    // Paints the dot into `rect`'s centre in the red of `palette`'s appearance.
    static void paint(QPainter &painter, const QRectF &rect, const QPalette &palette);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace quill
