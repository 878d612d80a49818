#pragma once

#include "platform/clock/Scheduler.h"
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
    // `display` as DISPLAY spells it; empty: the process's DISPLAY. The
    // PRIMARY selection is read only with a `scheduler`, which paces the
    // look for its answer.
    explicit X11FocusedWindows(const QByteArray &display = {}, Scheduler *scheduler = nullptr);
    ~X11FocusedWindows() override;
    X11FocusedWindows(const X11FocusedWindows &) = delete;
    X11FocusedWindows &operator=(const X11FocusedWindows &) = delete;

    std::optional<FocusedWindow> activeWindow() override;
    std::optional<quint64> activeWindowId() override;
    bool showsWaylandWindows() const override { return m_wayland; }
    // The owner is the active window's application where both windows were
    // made on one connection to the X server (the server gives each
    // connection its own range of window ids). Its text is asked for as
    // UTF-8 into a window of ours and looked for every few milliseconds
    // until `deadline`; a refusal holds nothing, and a text sent in pieces
    // (INCR), or none in time, is not known. The time the owner took it is
    // asked for first (TIMESTAMP), into a property of its own.
    void readPrimarySelection(std::chrono::milliseconds deadline, PrimarySelectionHandler done) override;
    // The TIMESTAMP alone, asked of whoever owns PRIMARY, without a round
    // trip that waits: held is whether anybody owns it.
    void readPrimaryTakenAt(std::chrono::milliseconds deadline, PrimarySelectionHandler done) override;

    static constexpr std::chrono::milliseconds kPrimaryPoll{5};
    static constexpr qint64 kMaxPrimaryBytes = 1 << 16;

private:
    struct Connection;
    struct PrimaryQuestion;
    void lookForPrimary();
    void endPrimaryQuestion(std::optional<PrimarySelection> answer);

    std::unique_ptr<Connection> m_connection;
    Scheduler *m_scheduler = nullptr;
    bool m_wayland = false;
    std::unique_ptr<PrimaryQuestion> m_primary;
    ScheduledWork m_primaryLook;
};

} // namespace quill
