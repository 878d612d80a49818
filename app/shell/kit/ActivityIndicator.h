#pragma once

#include <QWidget>

class QTimer;

namespace quill {

// The small spinning indicator of work under way: twelve ticks fading round
// a circle in the secondary text colour. It turns only while shown.
class ActivityIndicator : public QWidget {
public:
    explicit ActivityIndicator(int diameter = 16, QWidget *parent = nullptr);

    QSize sizeHint() const override;

    // Paints the indicator at `step` (0 to 11) into `rect` with its leading
    // tick in `color`: also used by controls that show it beside their label,
    // in their label's colour.
    static void paint(QPainter &painter, const QRectF &rect, int step, QColor color);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_diameter;
    int m_step = 0;
    QTimer *m_timer;
};

} // namespace quill
