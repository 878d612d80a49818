#pragma once

#include "inputmethod/panels/ExplanationWindow.h"
#include "inputmethod/panels/widgets/FloatingPanel.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace quill {

// The explanation window: the title "解释", the text, and the button "完成"
// that closes it with the mouse. A text longer than the panel's greatest
// height scrolls instead of being cut off.
class ExplanationPanel final : public FloatingPanel, public ExplanationWindow {
public:
    explicit ExplanationPanel(std::function<bool()> darkAppearance);

    void setText(const QString &text) override;
    double measureTextHeight(double width, double maxHeight) const override;
    QSizeF setContentSize(const QSizeF &size) override;
    void showAt(const QPointF &topLeft) override;
    void hide() override { QWidget::hide(); }
    bool isVisible() const override { return QWidget::isVisible(); }
    void setCloseHandler(std::function<void()> handler) override { m_closeHandler = std::move(handler); }

protected:
    void applyPalette() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_title;
    QPushButton *m_done;
    QScrollArea *m_scroll;
    QLabel *m_body;
    std::function<void()> m_closeHandler;
};

} // namespace quill
