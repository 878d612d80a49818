#pragma once

#include "app/shell/kit/BrandPalette.h"

#include <QAbstractButton>

namespace quill {

// An on/off switch: a capsule track with a round knob, filled with the
// window's tint while on. Checkable; `toggled` reports each change made by
// the user or by setChecked. Space toggles it when it has the focus.
class ToggleSwitch : public QAbstractButton {
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override;

    // Off, the track is the control edge's grey, at 3:1 against what is
    // around it, and the knob stands out from the track at 3:1 too. On, the
    // track is the tint and the knob takes the colour made for it.
    static ThemeColor trackColor(bool on);
    static ThemeColor knobColor(bool on, Appearance appearance);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
};

} // namespace quill
