#pragma once

#include "platform/ime/FocusedWindow.h"

#include <QByteArray>

#include <memory>

namespace quill {

// The active window of the X11 display (DISPLAY): _NET_ACTIVE_WINDOW of the
// root window, or, where no window manager keeps that, the window holding
// the input focus (and the nearest of its ancestors that names itself). Its
// WM_CLASS instance name and _NET_WM_PID are read at every call. Without a
// display every answer is nothing. In a Wayland session (WAYLAND_DISPLAY) the
// display is XWayland's, which sees only the X11 windows.
class X11FocusedWindows final : public FocusedWindowSource {
public:
    // `display` as DISPLAY spells it; empty: the process's DISPLAY.
    explicit X11FocusedWindows(const QByteArray &display = {});
    ~X11FocusedWindows() override;
    X11FocusedWindows(const X11FocusedWindows &) = delete;
    X11FocusedWindows &operator=(const X11FocusedWindows &) = delete;

    std::optional<FocusedWindow> activeWindow() override;
    std::optional<quint64> activeWindowId() override;
    bool showsWaylandWindows() const override { return m_wayland; }

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
    bool m_wayland = false;
};

} // namespace quill
