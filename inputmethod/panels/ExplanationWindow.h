#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <functional>

namespace quill {

// The floating window that shows an explanation beside the caret: a title,
// the text and a close button. It never takes the focus. Positions are in
// the desktop's coordinates (origin at the top left).
class ExplanationWindow {
public:
    virtual ~ExplanationWindow() = default;
    virtual void setText(const QString &text) = 0;
    // The height the text takes when wrapped to `width`, laid out in a box at
    // most `maxHeight` high.
    virtual double measureTextHeight(double width, double maxHeight) const = 0;
    // Sets the size of the contents; returns the size of the whole window.
    virtual QSizeF setContentSize(const QSizeF &size) = 0;
    virtual void showAt(const QPointF &topLeft) = 0;
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
    // Runs when the user clicks the close button.
    virtual void setCloseHandler(std::function<void()> handler) = 0;
};

} // namespace quill
