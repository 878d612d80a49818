#pragma once

#include "inputmethod/panels/BadgeContent.h"
#include "inputmethod/panels/PanelToolkit.h"
#include "platform/clock/Scheduler.h"
#include "platform/ime/TextClient.h"
#include "platform/locale/TextPicker.h"

#include <QRectF>

#include <memory>
#include <optional>

namespace quill {

// Both badges sit this far from the caret.
inline constexpr double kBadgeCaretGap = 6;

// The lock badge: shown beside the caret while the text an action sends had
// secret-like parts hidden; no fade, no timer. Carets are in the desktop's
// coordinates (origin at the top left). Like the status badge, its window is
// made when it is first shown: a new input context makes none.
class SensitiveContentIndicatorController {
public:
    // The caption is picked once, here.
    SensitiveContentIndicatorController(PanelToolkit &toolkit, const TextPicker &texts);

    // False, and nothing shown, when no position beside the caret fits.
    bool show(const QRectF &caret);
    // The same for a caret as the client reported it (see placeBeside).
    bool show(const CaretRectangle &caret);
    void hide();
    bool isVisible() const { return m_window && m_window->isVisible(); }

private:
    bool showAt(std::optional<QPointF> topLeft);
    BadgeWindow &window();

    PanelToolkit &m_toolkit;
    // The caption is picked when the badge is first drawn: a field's
    // controller is made inside its first key, which the interface
    // language's read should not delay.
    TextPicker m_texts;
    std::unique_ptr<BadgeWindow> m_window;
};

// The action-status badge: one symbol per kind of failure beside the caret,
// fading in and going away by itself after its kind's time. A repeat of the
// kind on screen changes nothing there, not even the timer; a screen reader
// is told it again.
class ActionStatusIndicatorController {
public:
    ActionStatusIndicatorController(PanelToolkit &toolkit, Scheduler &scheduler, TextPicker texts);
    ~ActionStatusIndicatorController();
    ActionStatusIndicatorController(const ActionStatusIndicatorController &) = delete;
    ActionStatusIndicatorController &operator=(const ActionStatusIndicatorController &) = delete;

    // Shows, keeps or hides the badge for a status code (BadgeEffect).
    void show(quint8 status, const QRectF &caret);
    void show(quint8 status, const CaretRectangle &caret);
    // Hides the badge at once; `forgetKind` lets the same kind show again.
    void hide(bool forgetKind);
    std::optional<BadgeKind> visibleKind() const { return m_visibleKind; }
    bool isVisible() const { return m_window && m_window->isVisible(); }

private:
    void showAt(quint8 status, std::optional<QPointF> topLeft);
    BadgeWindow &window();

    PanelToolkit &m_toolkit;
    Scheduler &m_scheduler;
    TextPicker m_texts;
    std::unique_ptr<BadgeWindow> m_window;
    std::optional<BadgeKind> m_visibleKind;
    ScheduledWork m_dismissal;
};

} // namespace quill
