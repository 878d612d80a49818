/*
 * Runs the two badges beside the caret: a lock badge that stays until it is hidden, and a status
 * badge that a timer takes away. Each show first works out a position from the window's frame size
 * and then passes it, or nothing, to showAt. For the status badge, m_visibleKind and m_dismissal
 * change together with the window, so every way of hiding it goes through hide.
 */
#include "StatusBadges.h"

#include "inputmethod/geometry/DesktopPlacement.h"
#include "inputmethod/panels/PanelTexts.h"

namespace quill {

SensitiveContentIndicatorController::SensitiveContentIndicatorController(PanelToolkit &toolkit,
                                                                         const TextPicker &texts)
    : m_toolkit(toolkit), m_texts(texts)
{
}

BadgeWindow &SensitiveContentIndicatorController::window()
{
    if (!m_window) {
        m_window = m_toolkit.createBadgeWindow();
        // This badge's image never changes, so it is set once, together with the window.
        m_window->setImage({QStringLiteral("lock.fill"), m_texts(PanelTexts::sensitiveContentHidden),
                             BadgeTint::secondaryLabel, false});
    }
    return *m_window;
}

bool SensitiveContentIndicatorController::show(const QRectF &caret)
{
    // The frame size comes from the window, so the window is created even when no position is
    // found.
    return showAt(DesktopPlacement(m_toolkit.screens()).placeNearCaret(window().frameSize(), caret, kBadgeCaretGap));
}

bool SensitiveContentIndicatorController::show(const CaretRectangle &caret)
{
    return showAt(DesktopPlacement(m_toolkit.screens()).placeBeside(window().frameSize(), caret, kBadgeCaretGap));
}

bool SensitiveContentIndicatorController::showAt(std::optional<QPointF> topLeft)
{
    if (!topLeft)
        return false;
    window().showAt(*topLeft, false);
    return true;
}

void SensitiveContentIndicatorController::hide()
{
    if (m_window)
        m_window->hide();
}

ActionStatusIndicatorController::ActionStatusIndicatorController(PanelToolkit &toolkit, Scheduler &scheduler,
                                                                 TextPicker texts)
    : m_toolkit(toolkit), m_scheduler(scheduler), m_texts(std::move(texts))
{
}

BadgeWindow &ActionStatusIndicatorController::window()
{
    if (!m_window)
        m_window = m_toolkit.createBadgeWindow();
    return *m_window;
}

ActionStatusIndicatorController::~ActionStatusIndicatorController()
{
    // The pending timer captures this and must not fire once the controller is gone.
    m_dismissal.cancel();
}

// A status that hides or keeps the badge places nothing (and makes no window).
void ActionStatusIndicatorController::show(quint8 status, const QRectF &caret)
{
    if (badgeEffect(status) != BadgeEffect::show)
        return showAt(status, std::nullopt);
    showAt(status, DesktopPlacement(m_toolkit.screens()).placeNearCaret(window().frameSize(), caret, kBadgeCaretGap));
}

void ActionStatusIndicatorController::show(quint8 status, const CaretRectangle &caret)
{
    if (badgeEffect(status) != BadgeEffect::show)
        return showAt(status, std::nullopt);
    showAt(status, DesktopPlacement(m_toolkit.screens()).placeBeside(window().frameSize(), caret, kBadgeCaretGap));
}

void ActionStatusIndicatorController::showAt(quint8 status, std::optional<QPointF> topLeft)
{
    switch (badgeEffect(status)) {
    case BadgeEffect::hide: hide(true); return;
    case BadgeEffect::keep: return;
    case BadgeEffect::show: break;
    }
    const std::optional<BadgeContent> content = badgeContent(status, m_texts);
    if (!content)
        return;
    // The kind alone does not prove that a badge is on screen, since hide(false) leaves it set;
    // hence the second check.
    if (m_visibleKind == content->kind && isVisible()) {
        // Each action's outcome is told, also one that equals the last.
        m_window->announceAgain();
        return;
    }
    if (!topLeft) {
        // An older badge of another kind would otherwise stay up and hold
        // back the next report of this one.
        hide(true);
        return;
    }
    m_visibleKind = content->kind;
    // Only an AI service failure carries the error mark.
    window().setImage({content->symbol, content->caption, content->tint, content->kind == BadgeKind::aiService});
    window().showAt(*topLeft, true);
    // The previous badge's timer must not end this one: a setup badge shown 1 s after a network
    // badge would otherwise vanish after 1 s instead of its 3 s.
    m_dismissal.cancel();
    m_dismissal = m_scheduler.postAfter(content->duration, [this] { hide(true); });
}

void ActionStatusIndicatorController::hide(bool forgetKind)
{
    // Hiding early also ends the countdown, so it cannot later hide a badge shown in the meantime.
    m_dismissal.cancel();
    m_dismissal = {};
    if (m_window)
        m_window->hide();
    if (forgetKind)
        m_visibleKind.reset();
}

} // namespace quill
