#include "FocusKeeper.h"

#include <QWidget>

namespace quill {

void FocusKeeper::take(const QWidget *drawing)
{
    // The window's own focus widget: it stays while a sheet is active.
    const QWidget *focused = m_page->window()->focusWidget();
    if (focused == m_page && !m_name.isEmpty())
        return; // still holding it for a control out of use
    m_name = focused && drawing && drawing->isAncestorOf(focused) ? focused->objectName() : QString();
}

void FocusKeeper::give(QWidget *drawing)
{
    if (m_name.isEmpty() || !drawing)
        return;
    const QList<QWidget *> named = drawing->findChildren<QWidget *>(m_name);
    for (QWidget *control : named) {
        if (control->isEnabled() && control->isVisibleTo(drawing) && (control->focusPolicy() & Qt::TabFocus)) {
            control->setFocus(Qt::OtherFocusReason);
            m_name.clear();
            return;
        }
    }
    if (named.isEmpty())
        m_name.clear();
    else
        m_page->setFocus(Qt::OtherFocusReason);
}

} // namespace quill
