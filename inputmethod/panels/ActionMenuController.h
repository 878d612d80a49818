#pragma once

#include "inputmethod/panels/PanelToolkit.h"
#include "platform/clock/Scheduler.h"
#include "platform/ime/InputEvent.h"
#include "platform/ime/TextClient.h"

#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quill {

// The menu of the three text actions at the caret, drawn as the input-method
// framework's candidate list of the field: entries "1" to "3", shown a moment
// after the request. Chosen by its digit, by the arrow keys and Return, or by
// a click on an entry; Escape, any other key, a pointer press in the field or
// a focus change closes it. Every request that was accepted ends with exactly
// one `onDismiss`, after `onSelect` when an entry was chosen.
class ActionMenuController {
public:
    // The raw values are the entries' tags, which their digits show.
    enum class Action { convert = 1, polish = 2, explain = 3 };
    struct Entry {
        Action action;
        QString title;
        bool operator==(const Entry &) const = default;
    };

    static constexpr std::chrono::milliseconds kShowDelay{50};

    // Nothing when the client's framework has no candidate list.
    static std::unique_ptr<ActionMenuController> create(TextClient &client, const PanelToolkit &toolkit,
                                                        Scheduler &scheduler);
    // A menu still open is hidden, without callbacks.
    ~ActionMenuController();
    ActionMenuController(const ActionMenuController &) = delete;
    ActionMenuController &operator=(const ActionMenuController &) = delete;

    // The entries of a menu over a selection or over the current sentence.
    static QList<Entry> entries(bool hasSelection);
    // The action an entry's tag stands for; nothing outside 1 to 3.
    static std::optional<Action> actionForTag(int tag);

    // Requests the menu; false (and nothing changes) while one is requested
    // or open.
    bool show(bool hasSelection);
    // Closes the menu, or cancels one not yet shown.
    void dismiss();
    // From `show` until the menu has ended.
    bool isTrackingMenu() const { return m_tracking; }
    // Shown in the candidate list now.
    bool isShown() const { return m_shown; }
    // The controller hands every event of the field to the menu first while
    // it is tracked. True: the menu used the event and the field must not see
    // it. False: the event goes on as usual (the menu is closed by then,
    // unless the event was a modifier key on its own).
    bool handleEvent(const InputEvent &event);

    std::function<void(Action)> onSelect;
    std::function<void()> onDismiss;

private:
    ActionMenuController(TextClient &client, CandidateWindow &window, const PanelToolkit &toolkit,
                         Scheduler &scheduler);

    void popUp();
    void select(std::optional<Action> action);
    void moveHighlight(int step);
    QStringList titles() const;
    // Back to idle: hides the list and calls `onDismiss` once.
    void finish();

    TextClient &m_client;
    CandidateWindow &m_window;
    const PanelToolkit &m_toolkit;
    Scheduler &m_scheduler;
    bool m_tracking = false;
    bool m_shown = false;
    QList<Entry> m_entries;
    int m_highlighted = 0;
    ScheduledWork m_popUp;
    // Callbacks may end the controller that owns this menu.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>();
};

} // namespace quill
