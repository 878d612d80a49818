/*
 * Turns a plain Return or Enter into a click on the given button and tells the caller whether the
 * key was taken.
 */
#include "ButtonKeys.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace quill::ButtonKeys {

bool pressOnReturn(QAbstractButton &button, QKeyEvent &event)
{
    const bool enter = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
    // Enter on the keypad carries KeypadModifier, so that one is let through; with Ctrl, Shift or
    // another modifier the key is left to the caller.
    if (!enter || event.modifiers() & ~Qt::KeypadModifier)
        return false;
    // A held key clicks once; its repeats are still accepted below, so they do not travel on to a
    // parent.
    if (!event.isAutoRepeat())
        button.click();
    event.accept();
    return true;
}

} // namespace quill::ButtonKeys
