#pragma once

#include "app/shell/kit/FocusKeeper.h"
#include "app/shell/kit/SettingsPage.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace quill {

// A page drawn anew from its model whenever what it shows changes: the
// settings, the system state, the account store, the interface language.
// The new drawing keeps the scroll position and the keyboard focus; a
// redraw asked for while one is pending is merged into it, and a page that
// can tell it shows the current state already (`showsCurrentState`) is not
// drawn again.
class RebuildingPage : public QWidget {
public:
    explicit RebuildingPage(QWidget *parent = nullptr);

    // Draws the page now.
    void rebuild();
    // Draws the page once control returns to the event loop (a change seen
    // from inside a control's own signal must not delete that control),
    // unless it shows the current state then.
    void scheduleRebuild();
    SettingsPage *page() const { return m_page; }

protected:
    virtual SettingsPage *build() = 0;
    // Whether the drawing there is shows what `build` would draw now; a page
    // that cannot tell cheaply keeps this answer and is drawn at every change.
    virtual bool showsCurrentState() const { return false; }

private:
    QVBoxLayout *m_layout;
    QPointer<SettingsPage> m_page;
    FocusKeeper m_focus{this};
    bool m_pending = false;
};

} // namespace quill
