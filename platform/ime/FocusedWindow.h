#pragma once

#include <QString>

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
};

} // namespace quill
