#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace quill {

// The desktop's active top-level window, as the window system describes it.
struct FocusedWindow {
    quint64 id = 0;
    // The instance part of its WM_CLASS ("konsole"); empty when it has none.
    QString instanceName;
    // _NET_WM_PID, when the window carries it.
    std::optional<qint64> processId;

    bool operator==(const FocusedWindow &) const = default;
};

// The desktop's PRIMARY selection, where the active window's application
// holds it: X11 toolkits own it while they hold a selection (a GTK entry from
// the moment text is selected) and give its text to whoever asks. An owner
// that refuses to give any holds none (GTK keeps owning a selection it
// cleared, and refuses it).
struct PrimarySelection {
    bool heldByActiveApplication = false;
    // Its text; nothing where it did not come in time or was too long.
    std::optional<QString> text;
    // The window system's time at which its owner took it (its TIMESTAMP),
    // where the owner told it in time: a selection made later has a later one.
    std::optional<quint32> takenAt;

    bool operator==(const PrimarySelection &) const = default;
};

// Reads the active window. Answers nothing where the desktop has no such
// notion (Wayland, no display). Main thread only; each call asks the window
// system afresh.
class FocusedWindowSource {
public:
    virtual ~FocusedWindowSource() = default;
    virtual std::optional<FocusedWindow> activeWindow() = 0;
    // The active window's id alone, for checking that it did not change.
    virtual std::optional<quint64> activeWindowId() = 0;
    // The desktop also shows native Wayland windows, which this source never
    // sees: while none of its windows is an application's, one of those has
    // the focus.
    virtual bool showsWaylandWindows() const { return false; }
    // Asks for the PRIMARY selection and ends with it, never before this
    // call has returned; nothing where the desktop cannot tell (no X
    // display). Only the latest question is answered with what came.
    using PrimarySelectionHandler = std::function<void(std::optional<PrimarySelection>)>;
    virtual void readPrimarySelection(std::chrono::milliseconds deadline, PrimarySelectionHandler done) = 0;
    // The time PRIMARY was taken alone (its owner, whichever application, or
    // none), asked as a field gets the focus: nothing on the way waits for
    // the window system, which another client may hold. Its text is not
    // asked.
    virtual void readPrimaryTakenAt(std::chrono::milliseconds deadline, PrimarySelectionHandler done)
    {
        readPrimarySelection(deadline, std::move(done));
    }
};

} // namespace quill
