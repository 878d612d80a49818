#pragma once

#include "inputmethod/panels/widgets/PanelPalette.h"

#include <QPointF>
#include <QWidget>

#include <functional>

namespace quill {

// A frameless window of ours that floats above the others and never takes
// the focus from the field being typed in: shown without activation, and on
// X11 placed by us past the window manager (which would otherwise move it
// and might focus it). It draws a rounded background in the palette of the
// desktop's appearance, asked at every show.
class FloatingPanel : public QWidget {
public:
    FloatingPanel(double cornerRadius, std::function<bool()> darkAppearance, bool takesMouse);

protected:
    // Moves to `topLeft` (desktop coordinates) and shows without activating.
    void showAtPoint(const QPointF &topLeft);
    const PanelPalette &panelPalette() const { return m_palette; }
    // The palette changed: the subclass recolours what it holds.
    virtual void applyPalette() {}
    void paintEvent(QPaintEvent *event) override;

private:
    double m_cornerRadius;
    std::function<bool()> m_darkAppearance;
    PanelPalette m_palette;
};

} // namespace quill
