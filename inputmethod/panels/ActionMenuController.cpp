/*
 * Runs the small action menu at the text caret, from the request to show it until an entry is
 * picked or it closes. show() starts tracking and schedules popUp(), which draws the list after a
 * delay. Meanwhile handleEvent() already takes keys, so a choice can be made before anything is
 * visible. Keys and the window's own callbacks meet in select() and dismiss(), and both end in
 * finish(), which reports the end once. Tracking covers the whole span, while the shown flag
 * covers just the part with a window on screen.
 */
#include "ActionMenuController.h"

#include "inputmethod/geometry/DesktopPlacement.h"
#include "inputmethod/panels/PanelTexts.h"
#include "platform/log/Loggers.h"

namespace quill {

namespace {

// A digit picks the entry it labels; with Control, Option or Super held it
// is a command of the application's, not a choice.
constexpr quint32 kCommandModifiers = ModifierFlag::control | ModifierFlag::option | ModifierFlag::command;

std::optional<int> digitOf(const InputEvent &event)
{
    if ((event.modifierFlags & kCommandModifiers) || event.characters.size() != 1)
        return std::nullopt;
    const QChar c = event.characters.front();
    if (c < u'0' || c > u'9')
        return std::nullopt;
    // The character codes are consecutive, so '2' gives 2; digits of other scripts were turned
    // away by the range check above.
    return c.unicode() - u'0';
}

} // namespace

std::unique_ptr<ActionMenuController> ActionMenuController::create(TextClient &client, const PanelToolkit &toolkit,
                                                                   Scheduler &scheduler)
{
    // The controller keeps a reference to the window, so a client without one gets no menu at all.
    CandidateWindow *window = client.candidateWindow();
    if (!window)
        return nullptr;
    return std::unique_ptr<ActionMenuController>(new ActionMenuController(client, *window, toolkit, scheduler));
}

ActionMenuController::ActionMenuController(TextClient &client, CandidateWindow &window, const PanelToolkit &toolkit,
                                           Scheduler &scheduler)
    : m_client(client), m_window(window), m_toolkit(toolkit), m_scheduler(scheduler)
{
    // The window counts rows from zero and tags are one higher, so row 0 asks for tag 1. The
    // Action values must therefore follow the order of entries().
    m_window.setHandlers([this](int index) { select(actionForTag(index + 1)); }, [this] { dismiss(); });
}

ActionMenuController::~ActionMenuController()
{
    m_popUp.cancel();
    // The handlers capture this controller, and the window is not owned here, so they must go
    // before the controller does. Destruction does not call onDismiss.
    m_window.setHandlers({}, {});
    if (m_shown)
        m_window.hide();
}

QList<ActionMenuController::Entry> ActionMenuController::entries(bool hasSelection)
{
    return {
        {Action::convert, PanelTexts::convertParagraph},
        {Action::polish, hasSelection ? PanelTexts::polishSelection : PanelTexts::polishSentence},
        {Action::explain, hasSelection ? PanelTexts::explainSelection : PanelTexts::explainSentence},
    };
}

std::optional<ActionMenuController::Action> ActionMenuController::actionForTag(int tag)
{
    if (tag < int(Action::convert) || tag > int(Action::explain))
        return std::nullopt;
    return Action(tag);
}

bool ActionMenuController::show(bool hasSelection)
{
    // A menu that is waiting or open keeps its entries and highlight; the second request is
    // refused.
    if (m_tracking)
        return false;
    m_tracking = true;
    m_entries = entries(hasSelection);
    m_highlighted = 0;
    // The work holds a weak reference, so it does nothing if the controller is gone when the delay
    // ends.
    m_popUp = m_scheduler.postAfter(kShowDelay, [this, alive = std::weak_ptr(m_alive)] {
        if (alive.lock())
            popUp();
    });
    return true;
}

void ActionMenuController::popUp()
{
    if (!m_tracking)
        return;
    // The framework's panel draws the list at the caret the field reported;
    // without a usable one it would land anywhere.
    const std::optional<CaretRectangle> caret = m_client.caretRectangle();
    if (!caret || !DesktopPlacement(m_toolkit.screens()).isUsableCaret(*caret)) {
        logs::actionMenu().error(QStringLiteral("actionMenu"), {{QStringLiteral("status"), QStringLiteral("notShown")},
                                                               {QStringLiteral("reason"), QStringLiteral("systemAnchorUnavailable")}});
        // show() has already returned true, so onDismiss is how the owner learns that no menu
        // appeared.
        finish();
        return;
    }
    logs::actionMenu().info(QStringLiteral("systemAnchor"), {{QStringLiteral("x"), QString::number(caret->rect.x())},
                                                             {QStringLiteral("y"), QString::number(caret->rect.y())},
                                                             {QStringLiteral("width"), QString::number(caret->rect.width())},
                                                             {QStringLiteral("height"), QString::number(caret->rect.height())}});
    if (!m_window.show(titles(), m_highlighted)) {
        logs::actionMenu().error(QStringLiteral("actionMenu"), {{QStringLiteral("status"), QStringLiteral("notShown")},
                                                               {QStringLiteral("reason"), QStringLiteral("notFocused")}});
        finish();
        return;
    }
    m_shown = true;
}

void ActionMenuController::dismiss()
{
    finish();
}

bool ActionMenuController::handleEvent(const InputEvent &event)
{
    if (!m_tracking)
        return false;
    // The click closes the menu but is still passed on as unhandled.
    if (event.kind == InputEventKind::pointerDown) {
        dismiss();
        return false;
    }
    // The held key that opened the menu repeats; it must neither close the
    // menu nor reach the field.
    if (event.isRepeat)
        return true;
    // A modifier pressed on its own begins the user's next chord; it neither
    // picks nor closes anything.
    if (event.kind == InputEventKind::flagsChanged)
        return false;
    // A digit without an entry falls through to the switch, whose default closes the menu and lets
    // the key through.
    if (const std::optional<int> digit = digitOf(event); digit && actionForTag(*digit)) {
        select(actionForTag(*digit));
        return true;
    }
    switch (event.keyCode) {
    case VirtualKey::escape:
        dismiss();
        return true;
    case VirtualKey::upArrow:
        moveHighlight(-1);
        return true;
    case VirtualKey::downArrow:
        moveHighlight(1);
        return true;
    case VirtualKey::returnKey:
    case VirtualKey::keypadEnter:
        select(m_entries.value(m_highlighted).action);
        return true;
    default:
        dismiss();
        return false;
    }
}

void ActionMenuController::select(std::optional<Action> action)
{
    if (!m_tracking || !action)
        return;
    m_popUp.cancel();
    if (m_shown) {
        m_window.hide();
        m_shown = false;
    }
    if (onSelect) {
        // onSelect may destroy this controller, so no member is touched afterwards until the weak
        // reference shows it is still alive.
        const std::weak_ptr<bool> alive = m_alive;
        onSelect(*action);
        if (!alive.lock())
            return;
    }
    finish();
}

void ActionMenuController::moveHighlight(int step)
{
    // The highlight stops at the ends instead of wrapping: with three entries, a step down from 2
    // stays at 2. Before the list is drawn the new position is just kept, and popUp() starts from
    // it.
    m_highlighted = std::clamp(m_highlighted + step, 0, int(m_entries.size()) - 1);
    if (m_shown)
        m_window.show(titles(), m_highlighted);
}

QStringList ActionMenuController::titles() const
{
    QStringList titles;
    for (const Entry &entry : m_entries)
        titles.append(entry.title);
    return titles;
}

void ActionMenuController::finish()
{
    if (!m_tracking)
        return;
    // Cleared first, so that a nested call returns at once and onDismiss runs once per menu; that
    // callback comes last, when the state is already settled for another show().
    m_tracking = false;
    m_popUp.cancel();
    if (m_shown) {
        m_window.hide();
        m_shown = false;
    }
    if (onDismiss)
        onDismiss();
}

} // namespace quill
