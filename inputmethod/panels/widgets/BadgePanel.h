#pragma once

#include "inputmethod/panels/BadgeWindow.h"
#include "inputmethod/panels/widgets/FloatingPanel.h"

class QPropertyAnimation;

namespace quill {

// A 28 by 28 badge beside the caret: one symbol in its tint, and for a
// service failure a small red mark in the lower right corner. The mouse goes
// through it. On the accessibility bus it is a notification named by its
// caption, which a screen reader speaks as it starts showing (Qt 6.4's
// AT-SPI bridge sends nothing for an alert event).
class BadgePanel final : public FloatingPanel, public BadgeWindow {
public:
    explicit BadgePanel(std::function<bool()> darkAppearance);

    void setImage(const BadgeImage &image) override;
    QSizeF frameSize() const override { return QSizeF(size()); }
    void showAt(const QPointF &topLeft, bool fadeIn) override;
    void announceAgain() override;
    void hide() override;
    bool isVisible() const override { return QWidget::isVisible(); }

    const BadgeImage &image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BadgeImage m_image;
    QPropertyAnimation *m_fade;
};

} // namespace quill
