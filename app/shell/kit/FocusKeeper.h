#pragma once

#include <QPointer>
#include <QString>

class QWidget;

namespace quill {

// Keeps the keyboard where the user was while a page draws part of itself
// anew. `take`, before the old drawing goes, remembers the object name of
// the window's focused control in it (also while a sheet over the window
// has the keyboard); `give`, once the new drawing is shown, gives the focus
// to the control of that name there, else, where that control is gone, to
// its successor (the control that takes over its place: the field Replace
// emptied, Install after an uninstall). While the control is out of use (a
// busy button), the page itself holds the focus, showing nothing, so that
// Tab goes on from where the user was, and the control gets it back once a
// later drawing has it in use again. Without either control the page itself
// keeps the focus, where the user was: Qt, taking it from the old drawing,
// moves it on to the next control of the window, past the page's end the
// sidebar's list. A control marked as carried (`setCarried`) that has the
// keyboard goes on itself in the new drawing, in place of its like there,
// so that the keyboard never leaves it: the page brings it up to date.
class FocusKeeper {
public:
    explicit FocusKeeper(QWidget *page) : m_page(page) {}

    // The control named `successor` takes the focus from `control` when a
    // later drawing has no control of `control`'s name.
    static void setSuccessor(QWidget *control, const QString &successor);
    // `control` goes on into the next drawing while it has the keyboard (a
    // button whose work runs on, which a screen reader would otherwise hear
    // of anew as a control that took the focus).
    static void setCarried(QWidget *control);
    // Where the keyboard lands when a button elsewhere leads to the page
    // (`enter`): `control`, while in use, else the page's first control.
    static void setEntry(QWidget *control);
    static void enter(QWidget *page);

    void take(const QWidget *drawing);
    // Before the old drawing goes: its control lets go of the keyboard
    // without Qt handing it on to the next control of the window (past the
    // page's end, the sidebar), which a screen reader would say before the
    // new drawing's control; a carried control keeps it.
    void release(QWidget *drawing);
    // Whether it carried the control over (`setCarried`), which the page
    // then brings up to date.
    bool give(QWidget *drawing);

private:
    // Puts `kept` in `fresh`'s place in the new drawing, with the keyboard.
    static bool carry(QWidget *kept, QWidget *fresh);

    QWidget *m_page;
    QPointer<QWidget> m_control;
    QString m_name;
    QString m_successor;
    // The focus was in the drawing taken.
    bool m_wasInDrawing = false;
};

} // namespace quill
