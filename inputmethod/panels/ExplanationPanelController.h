#pragma once

#include "inputmethod/panels/PanelToolkit.h"
#include "platform/ime/InputEvent.h"
#include "platform/ime/TextClient.h"

#include <QRectF>
#include <QString>

#include <memory>

namespace quill {

// The panel that shows an explanation beside the caret until the user closes
// it (its button, or Escape while it is shown) or the controller hides its
// palettes. Another explanation replaces the text, size and position. Its
// window is made when it is first shown: a new input context makes none.
class ExplanationPanelController {
public:
    explicit ExplanationPanelController(PanelToolkit &toolkit);
    ExplanationPanelController(const ExplanationPanelController &) = delete;
    ExplanationPanelController &operator=(const ExplanationPanelController &) = delete;

    // Fills, sizes, places and shows the panel for a caret in the desktop's
    // coordinates (origin at the top left); false, and nothing shown, when
    // the caret lies on no screen.
    bool show(const QString &text, const QRectF &caret);
    // The same for a caret as the client reported it: one known only
    // relative to its window puts the panel in the middle of the screen,
    // where it is seen, never at a place on the screen the caret is not.
    bool show(const QString &text, const CaretRectangle &caret);
    void dismiss();
    bool isShown() const { return m_window && m_window->isVisible(); }
    // Escape while the panel is shown closes it and is used up (true); every
    // other event goes on (false).
    bool handleEvent(const InputEvent &event);

private:
    // Fills and sizes the panel; its frame size.
    QSizeF fill(const QString &text);
    void showAt(const QString &text, const QRectF &caret, const QPointF &topLeft, bool caretRelativeToWindow);
    void logNotShown();
    ExplanationWindow &window();

    PanelToolkit &m_toolkit;
    std::unique_ptr<ExplanationWindow> m_window;
};

} // namespace quill
