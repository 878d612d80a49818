#pragma once

#include <QAbstractButton>

namespace quill {

// An on/off switch: a capsule track with a round knob, filled with the
// window's tint while on. Checkable; `toggled` reports each change made by
// the user or by setChecked. Space toggles it when it has the focus.
class ToggleSwitch : public QAbstractButton {
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
};

} // namespace quill
