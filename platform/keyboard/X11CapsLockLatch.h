#pragma once

#include "platform/keyboard/CapsLockLatch.h"

#include <QByteArray>
#include <QProcessEnvironment>

#include <optional>

namespace quill {

// The latch of an X11 session, cleared directly on the server's core
// keyboard (XKB's LatchLockState), no key event sent. The connection
// (libxcb) is opened for each release only: releases happen when the
// trigger goes in, never per key.
class X11CapsLockLatch final : public CapsLockLatch {
public:
    // `display`: the X display to use; nullopt where no client can reach
    // the latch, and every release answers `unsupported`.
    explicit X11CapsLockLatch(std::optional<QByteArray> display) : m_display(std::move(display)) {}

    // The display of the session `environment` describes: none under
    // Wayland (its X server, if any, serves X clients only and keeps a latch
    // of its own) or without DISPLAY.
    static std::optional<QByteArray> sessionDisplay(const QProcessEnvironment &environment);

    CapsLockRelease release() override;

private:
    std::optional<QByteArray> m_display;
};

} // namespace quill
