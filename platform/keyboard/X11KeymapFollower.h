#pragma once

#include "platform/keyboard/CapsLockLatch.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <optional>

namespace quill {

// Whether the Caps key (X key code 66, the evdev code 58 the engine takes as
// the trigger) sends no symbol and has no action in the keymap of an X
// server, followed over one connection of its own in the main thread's event
// loop: XKB tells of every new keymap (its map and new-keyboard events) and
// the key is read again then, its answer taken when it comes. Nothing waits
// for the server: the connection is made on a thread of its own and every
// answer comes through the event loop, so another client's grab or a stopped
// server holds no caller, and a server that goes away ends the following
// alone (libxcb, never Xlib, whose default handler ends the process). The
// same connection follows the capitals latch and clears it.
class X11KeymapFollower {
public:
    // Main thread only; starts connecting to `display`.
    explicit X11KeymapFollower(QByteArray display);
    ~X11KeymapFollower();
    X11KeymapFollower(const X11KeymapFollower &) = delete;
    X11KeymapFollower &operator=(const X11KeymapFollower &) = delete;

    // The keymap as last read; nullopt until the server's first answer, and
    // false once the server cannot be reached or has gone.
    std::optional<bool> capsKeySilenced() const;
    // Runs after each answer that changed capsKeySilenced(); null stops it.
    void setChangeHandler(std::function<void()> changed);
    // Runs once the server has gone (its socket closed under the
    // connection); null stops it.
    void setLostHandler(std::function<void()> lost);
    // The capitals latch as the server last told; nullopt until its first
    // answer, and once it has gone.
    std::optional<bool> capsLatched() const;
    // Runs after each answer that changed capsLatched(); null stops it.
    void setLatchHandler(std::function<void()> changed);
    // Clears the latch (XKB's LatchLockState on the core keyboard) unless the
    // server last told it was off, once connected if it is not yet; the
    // request needs no answer, so a grab or a stopped server holds no caller.
    // `unsupported` where the server cannot be reached or has gone.
    CapsLockRelease releaseCapsLatch();
    // False where releaseCapsLatch() would answer `unsupported`.
    bool capsLatchReachable() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace quill
