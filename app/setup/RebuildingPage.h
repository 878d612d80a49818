#pragma once

#include "app/shell/kit/SettingsPage.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace quill {

// A page drawn anew from its model whenever what it shows changes: the
// settings, the system state, the account store, the interface language.
// The new drawing keeps the scroll position; a redraw asked for while one is
// pending is merged into it.
class RebuildingPage : public QWidget {
public:
    explicit RebuildingPage(QWidget *parent = nullptr);

    // Draws the page now.
    void rebuild();
    // Draws the page once control returns to the event loop (a change seen
    // from inside a control's own signal must not delete that control).
    void scheduleRebuild();
    SettingsPage *page() const { return m_page; }

protected:
    virtual SettingsPage *build() = 0;

private:
    QVBoxLayout *m_layout;
    QPointer<SettingsPage> m_page;
    bool m_pending = false;
};

} // namespace quill
