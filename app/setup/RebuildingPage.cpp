#include "RebuildingPage.h"

#include "app/shell/kit/SettingsPage.h"

#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace quill {

RebuildingPage::RebuildingPage(QWidget *parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
}

void RebuildingPage::rebuild()
{
    m_pending = false;
    const bool replaces = m_page != nullptr;
    const int scroll = replaces ? m_page->verticalScrollBar()->value() : 0;
    m_focus.take(m_page);
    SettingsPage *next = build();
    if (replaces) {
        m_focus.release(m_page);
        delete m_layout->replaceWidget(m_page, next);
        // Out of the tree at once, so nothing finds the old drawing any more.
        m_page->hide();
        m_page->setParent(nullptr);
        m_page->deleteLater();
    } else {
        m_layout->addWidget(next);
    }
    m_page = next;
    next->show();
    // A page drawn anew is laid out at once, so that it keeps the scroll
    // position it had. The first is laid out when the window places it:
    // laying it out here too, at its own preferred width, was a second pass.
    if (replaces) {
        next->widget()->adjustSize();
        next->verticalScrollBar()->setValue(scroll);
    }
    m_focus.give(next);
}

void RebuildingPage::scheduleRebuild()
{
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [self = QPointer(this)] {
        if (!self || !self->m_pending)
            return;
        if (self->m_page && self->showsCurrentState())
            self->m_pending = false;
        else
            self->rebuild();
    });
}

} // namespace quill
