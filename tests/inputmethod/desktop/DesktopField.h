#pragma once

// IBus before Qt: GLib's headers use names that Qt defines as macros.
#include "tests/support/ime/ibus/PrivateIbusDaemon.h"

#include <QPoint>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <optional>

namespace quill::test {

// What a real application's field shows: its text and its selection (the
// caret as an empty one), in characters.
struct FieldContents {
    QString text;
    int selectionStart = 0;
    int selectionEnd = 0;
};

// One text field of a real application on the test's X display, with IBus
// (the private daemon at `ibusAddress`) as its input method. Keys reach it
// through the X server (XKeyboard); the field is read and set through the
// application itself.
class DesktopField {
public:
    // gtk3EntryWithoutBridge: a GTK 3 entry started with NO_AT_BRIDGE=1, off
    // the accessibility bus, as users start applications to silence the
    // bridge's warnings.
    enum class Kind { gtk3Entry, gtk3EntryWithoutBridge, gtk3TextView, gtk4Entry, qtLineEdit, qtTextEdit, xterm,
                      firefoxInput, firefoxTextarea, firefoxPassword, chromiumInput, chromiumTextarea,
                      chromiumPassword, gedit };

    static std::unique_ptr<DesktopField> open(Kind kind, const QString &ibusAddress);
    virtual ~DesktopField() = default;

    virtual QString name() const = 0;
    virtual bool multiline() const { return false; }
    // Fields that a program can set, select and read while they are open
    // (not a terminal, which gives its line only once it ends).
    virtual bool editable() const { return true; }
    // Fields set and selected by keys only, as a user does (a web page).
    virtual bool setByKeys() const { return false; }
    // Whether reading the field sends it keys (an editor that saves its file).
    virtual bool readsByKeys() const { return false; }
    // A password field: nothing of it may be sent or changed.
    virtual bool secret() const { return false; }
    // Whether a selection made in the field is what a conversion sends and
    // replaces: where its IBus module reports the selection with its text
    // (GTK 3 text view, Qt), or where it reports the caret alone and the
    // engine reads the selection over the accessibility bus (GTK 3 and GTK 4
    // entries). Not in a browser: Firefox reports its text only until the
    // engine's first write in a window (and joins the accessibility bus only
    // while accessibility is on), Chromium reports no text.
    virtual bool selectionConvertsAlone() const { return true; }
    // Opens the field in a fresh window, where it reports its text again
    // (Firefox); false for a field that needs none.
    virtual bool openAfresh() { return false; }
    // Keys typed quickly may land out of order: GTK 4's module answers them
    // as it gets its answers, which a busy machine reorders.
    virtual bool reordersQuickKeys() const { return false; }
    // The X window to give the keyboard focus.
    virtual unsigned long window() const = 0;
    // Sets the text, the caret at its end.
    virtual bool set(const QString &text) = 0;
    // The field now; for a terminal, its line once it ends (Return).
    virtual std::optional<FieldContents> read() = 0;
    // Whether a menu of the window's menu bar is open; nothing where the
    // application does not tell (only our GTK 3 windows have a menu bar).
    virtual std::optional<bool> menuOpen() { return std::nullopt; }
    // A point of the field past its text, on the screen: a click there puts
    // the caret at the end. Nothing where the application does not tell.
    virtual std::optional<QPoint> pointPastText() { return std::nullopt; }
    // The object name of the window's focused widget ("field" for the field
    // itself), where the application tells.
    virtual std::optional<QString> focusedWidget() { return std::nullopt; }
    // The application's main thread does nothing else for `duration` from
    // now on, as a busy application's: keys typed meanwhile wait. False where
    // the application cannot be made to.
    virtual bool busyFor(std::chrono::milliseconds duration)
    {
        (void)duration;
        return false;
    }
    // Puts `text` on the application's clipboard, for Shift+Insert to paste.
    // False where the application cannot be made to.
    virtual bool setClipboard(const QString &text)
    {
        (void)text;
        return false;
    }
    // Starts afresh for the next attempt (a terminal opens a new window).
    virtual bool reopen() { return true; }
    // Whether reopen() opens a new window (whose id may be the last one's).
    virtual bool reopensWindow() const { return false; }

protected:
    DesktopField() = default;
};

// The X server's keyboard as a user has it: presses and releases through
// XTEST to whichever window has the input focus.
class XKeyboard {
public:
    XKeyboard();
    ~XKeyboard();
    XKeyboard(const XKeyboard &) = delete;
    XKeyboard &operator=(const XKeyboard &) = delete;

    bool isOpen() const { return m_display != nullptr; }
    void focus(unsigned long window);
    // The window that has the input focus now.
    unsigned long focusedWindow() const;
    // Lower-case letters, digits, spaces and the punctuation of a US layout.
    void type(const QString &text);
    // One key by its X key symbol name ("Return", "End"), with modifiers held
    // ("Alt_L").
    void tap(const char *key, const QStringList &modifiers = {});
    // The same with the next event `after` the key's release (25 ms above).
    void tap(const char *key, const QStringList &modifiers, std::chrono::milliseconds after);
    // The Caps key (by its key code, whatever symbol the keymap gives it), as
    // a user presses it, with modifiers held ("Alt_L"): what it does is the
    // X server's keymap's.
    void capsKey(const QStringList &modifiers = {});
    // A click of the first pointer button at `point` on the screen.
    void click(QPoint point);
    // Whether the capitals latch is on, and turning it off.
    bool capsLocked() const;
    void unlockCaps();

private:
    void tapCode(unsigned char code, const QStringList &modifiers, std::chrono::milliseconds after);

    void *m_display = nullptr;
};

// The X server's keymap as the test desktop starts: the layout "us" and no
// options (setxkbmap); false when that failed.
bool resetKeymap();

// Runs the GLib loop of this process for `duration`, or until `done`.
bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout);
void pauseFor(std::chrono::milliseconds duration);

} // namespace quill::test
