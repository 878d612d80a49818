#pragma once

#include <QWidget>

class QLabel;

namespace quill {

// A short fact: a label and a value side by side in 11.5-pixel text (the
// label in the secondary colour, the value semibold in the primary one) on
// a capsule of the subtle fill.
class BrandChip : public QWidget {
public:
    BrandChip(const QString &label, const QString &value, QWidget *parent = nullptr);

    QLabel *labelText() const { return m_label; }
    QLabel *valueText() const { return m_value; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_label;
    QLabel *m_value;
};

} // namespace quill
