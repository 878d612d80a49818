/*
 * Fills, places and logs the explanation panel. Both show overloads run the same path: fill the
 * window so that its frame size is known, find a position for that size, then show it there or log
 * that it was not shown. The window is created on first use and kept afterwards, so hiding it and
 * showing it again reuses the same one.
 */
#include "ExplanationPanelController.h"

#include "inputmethod/geometry/DesktopPlacement.h"
#include "inputmethod/panels/ExplanationPanelLayout.h"
#include "platform/log/Loggers.h"

namespace quill {

namespace Layout = ExplanationPanelLayout;

ExplanationPanelController::ExplanationPanelController(PanelToolkit &toolkit) : m_toolkit(toolkit) {}

ExplanationWindow &ExplanationPanelController::window()
{
    if (!m_window) {
        m_window = m_toolkit.createExplanationWindow();
        // The handler captures this, which holds because the controller owns the window and can be
        // neither copied nor moved.
        m_window->setCloseHandler([this] {
            logs::explanationPanel().info(QStringLiteral("explanationPanel"),
                                          {{QStringLiteral("event"), QStringLiteral("closeButtonClicked")}});
            dismiss();
        });
    }
    return *m_window;
}

bool ExplanationPanelController::show(const QString &text, const QRectF &caret)
{
    const QSizeF frame = fill(text);
    const DesktopPlacement placement(m_toolkit.screens());
    // The layout works with y growing upwards, so the caret is converted here and the resulting
    // corner is converted back by topLeftOf below.
    const QRectF standard = placement.coordinates().fromTopDown(caret).normalized();
    const std::optional<QPointF> origin = Layout::origin(frame, standard, placement.geometry());
    if (!origin) {
        logNotShown();
        return false;
    }
    showAt(text, caret, placement.topLeftOf(*origin, frame), false);
    return true;
}

bool ExplanationPanelController::show(const QString &text, const CaretRectangle &caret)
{
    // A caret in desktop coordinates needs no special case and goes to the other overload.
    if (!caret.relativeToWindow)
        return show(text, QRectF(caret.rect));
    const QSizeF frame = fill(text);
    const std::optional<QPointF> topLeft = DesktopPlacement(m_toolkit.screens()).centredOnScreen(frame);
    if (!topLeft) {
        logNotShown();
        return false;
    }
    showAt(text, QRectF(caret.rect), *topLeft, true);
    return true;
}

QSizeF ExplanationPanelController::fill(const QString &text)
{
    ExplanationWindow &panel = window();
    panel.setText(text);
    // The height follows from the text: one that measures 100 gives 100 + 78 = 178, one that
    // measures 20 is raised to 112, and one that measures 300 is held at 300.
    const double textHeight = panel.measureTextHeight(Layout::kTextMeasureWidth, Layout::kTextMeasureHeight);
    return panel.setContentSize({Layout::kContentWidth, Layout::contentHeight(textHeight)});
}

// The caret serves only the log entry; the position has already been decided by the caller.
void ExplanationPanelController::showAt(const QString &text, const QRectF &caret, const QPointF &topLeft,
                                        bool caretRelativeToWindow)
{
    window().showAt(topLeft);
    LogFields fields{{QStringLiteral("status"), QStringLiteral("shown")},
                     {QStringLiteral("length"), QString::number(text.size())},
                     {QStringLiteral("caretX"), QString::number(caret.x())},
                     {QStringLiteral("caretY"), QString::number(caret.y())},
                     {QStringLiteral("panelX"), QString::number(topLeft.x())},
                     {QStringLiteral("panelY"), QString::number(topLeft.y())}};
    if (caretRelativeToWindow)
        fields.append({QStringLiteral("placement"), QStringLiteral("screenCentre")});
    logs::explanationPanel().info(QStringLiteral("explanationPanel"), fields);
}

void ExplanationPanelController::logNotShown()
{
    // Both overloads end here, so this reason is also logged when no centred position was found.
    logs::explanationPanel().error(QStringLiteral("explanationPanel"),
                                   {{QStringLiteral("status"), QStringLiteral("notShown")},
                                    {QStringLiteral("reason"), QStringLiteral("invalidCaretRect")}});
}

void ExplanationPanelController::dismiss()
{
    // Before the first show there is no window to hide, and none is made for it.
    if (m_window)
        m_window->hide();
    logs::explanationPanel().info(QStringLiteral("explanationPanel"), {{QStringLiteral("status"), QStringLiteral("dismissed")}});
}

bool ExplanationPanelController::handleEvent(const InputEvent &event)
{
    // The isShown check lets Escape reach the field when no panel is open.
    if (event.kind != InputEventKind::keyDown || event.keyCode != VirtualKey::escape || !isShown())
        return false;
    dismiss();
    return true;
}

} // namespace quill
