#include "FocusKeeper.h"

#include <QAccessible>
#include <QLayout>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <typeinfo>

namespace quill {

namespace {

constexpr char kSuccessorProperty[] = "quillFocusSuccessor";
constexpr char kEntryProperty[] = "quillFocusEntry";
constexpr char kCarriedProperty[] = "quillFocusCarried";

bool takesFocus(const QWidget *control, const QWidget *page)
{
    return control->isEnabled() && control->isVisibleTo(page) && (control->focusPolicy() & Qt::TabFocus);
}

// What labels a control (a choice's label, read before its value): a page
// drawn again in another language labels its copy anew.
QStringList labels(QAccessibleInterface *control)
{
    QStringList texts;
    for (const auto &[label, relation] : control->relations(QAccessible::Label))
        texts.append(label ? label->text(QAccessible::Name) : QString());
    return texts;
}

// Whether a screen reader is told the same of both: a copy the new drawing
// made of the control, which stays where the user was.
bool toldAlike(QWidget *before, QWidget *after)
{
    if (!before || !after || typeid(*before) != typeid(*after) || before->objectName() != after->objectName())
        return false;
    QAccessibleInterface *was = QAccessible::queryAccessibleInterface(before);
    QAccessibleInterface *is = QAccessible::queryAccessibleInterface(after);
    return was && is && was->role() == is->role() && was->text(QAccessible::Name) == is->text(QAccessible::Name)
        && was->text(QAccessible::Description) == is->text(QAccessible::Description)
        && labels(was) == labels(is);
}

void tellNoOne(QAccessibleEvent *) {}

} // namespace

void FocusKeeper::setSuccessor(QWidget *control, const QString &successor)
{
    control->setProperty(kSuccessorProperty, successor);
}

void FocusKeeper::setCarried(QWidget *control)
{
    control->setProperty(kCarriedProperty, true);
}

void FocusKeeper::setEntry(QWidget *control)
{
    control->setProperty(kEntryProperty, true);
}

void FocusKeeper::enter(QWidget *page)
{
    for (QWidget *control : page->findChildren<QWidget *>()) {
        if (control->property(kEntryProperty).toBool() && takesFocus(control, page)) {
            control->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // In the order Tab takes, as from the page's top.
    for (QWidget *control = page->nextInFocusChain(); control && control != page; control = control->nextInFocusChain()) {
        if (page->isAncestorOf(control) && takesFocus(control, page)) {
            control->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void FocusKeeper::take(const QWidget *drawing)
{
    // The window's own focus widget: it stays while a sheet is active.
    const QWidget *focused = m_page->window()->focusWidget();
    if (focused == m_page && !m_name.isEmpty())
        return; // still holding it for a control out of use
    const bool inDrawing = focused && drawing && drawing->isAncestorOf(focused);
    m_wasInDrawing = inDrawing;
    m_control = inDrawing ? const_cast<QWidget *>(focused) : nullptr;
    m_name = inDrawing ? focused->objectName() : QString();
    m_successor = inDrawing ? focused->property(kSuccessorProperty).toString() : QString();
}

void FocusKeeper::release(QWidget *drawing)
{
    QWidget *focused = m_page->window()->focusWidget();
    if (!drawing || !focused || !drawing->isAncestorOf(focused) || focused->property(kCarriedProperty).toBool())
        return;
    // Unannounced too: Qt tells the control that loses the focus as focused.
    const QAccessible::UpdateHandler told = QAccessible::installUpdateHandler(tellNoOne);
    focused->clearFocus();
    QAccessible::installUpdateHandler(told);
}

bool FocusKeeper::give(QWidget *drawing)
{
    if (!drawing)
        return false;
    for (const QString &name : {m_name, m_successor}) {
        if (name.isEmpty())
            continue;
        const QList<QWidget *> named = drawing->findChildren<QWidget *>(name);
        if (named.isEmpty())
            continue;
        for (QWidget *control : named) {
            if (takesFocus(control, drawing)) {
                const bool carried = name == m_name && carry(m_control, control);
                // A copy that is told alike takes the keyboard unannounced:
                // for the user it stays where it was, and a screen reader
                // would say the control again at each drawing (a page drawn
                // three times while IBus starts).
                if (!carried && name == m_name && toldAlike(m_control, control)) {
                    const QAccessible::UpdateHandler told = QAccessible::installUpdateHandler(tellNoOne);
                    control->setFocus(Qt::OtherFocusReason);
                    QAccessible::installUpdateHandler(told);
                } else if (!carried) {
                    control->setFocus(Qt::OtherFocusReason);
                }
                m_name.clear();
                m_successor.clear();
                return carried;
            }
        }
        // Out of use for now: held for it.
        m_name = name;
        m_successor.clear();
        m_page->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (m_wasInDrawing && !drawing->isAncestorOf(m_page->window()->focusWidget()))
        m_page->setFocus(Qt::OtherFocusReason);
    m_name.clear();
    m_successor.clear();
    m_wasInDrawing = false;
    return false;
}

bool FocusKeeper::carry(QWidget *kept, QWidget *fresh)
{
    if (!kept || !kept->property(kCarriedProperty).toBool() || kept->window()->focusWidget() != kept
        || typeid(*kept) != typeid(*fresh) || !fresh->parentWidget() || !fresh->parentWidget()->layout())
        return false;
    // Out of the old drawing without the keyboard, which Qt would otherwise
    // hand on to the next control as the control leaves; it has it again
    // before anything else can.
    kept->clearFocus();
    // As it was while it had the keyboard, whatever its leaving made of it.
    kept->setEnabled(true);
    QLayoutItem *place = fresh->parentWidget()->layout()->replaceWidget(fresh, kept);
    if (!place) {
        kept->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // A new parent in the same window leaves a widget where it stood in the
    // window's Tab order, ahead of the whole new drawing: it takes its like's
    // place there too, so Tab goes on from it as the page is drawn.
    QWidget::setTabOrder(fresh, kept);
    delete place;
    delete fresh;
    kept->show();
    kept->setFocus(Qt::OtherFocusReason);
    return true;
}

} // namespace quill
