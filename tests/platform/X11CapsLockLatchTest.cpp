/*
 * Drives the Caps Lock latch against a private X server and checks which result release reports. A
 * second connection, owned by the test, turns the lock on and reads the server's state, so the
 * outcome does not rest on what the latch says about itself. The other test needs no server: it
 * checks which environment variables yield a display and what happens when there is none to open.
 */
#include "platform/keyboard/X11CapsLockLatch.h"
#include "tests/support/keyboard/PrivateXServer.h"
#include "tests/support/log/CapturingLogSink.h"

#include <gtest/gtest.h>

// Xlib last: its macros would clash with Qt's headers.
#include <X11/XKBlib.h>

namespace quill {
namespace {

TEST(X11CapsLockLatchTest, ReleasesALatchThatIsOnAndLeavesOneThatIsOff)
{
    test::PrivateXServer server;
    ASSERT_FALSE(server.display().isEmpty()) << "no Xvfb";
    Display *display = XOpenDisplay(server.display().constData());
    ASSERT_TRUE(display);
    // Asks the server for its current state on each call. XkbGetState waits for the reply, so
    // requests queued earlier on this connection have been carried out by then.
    const auto locked = [display] {
        XkbStateRec state{};
        XkbGetState(display, XkbUseCoreKbd, &state);
        return (state.locked_mods & LockMask) != 0;
    };

    X11CapsLockLatch latch(server.display());
    EXPECT_EQ(latch.release(), CapsLockRelease::wasOff);
    XkbLockModifiers(display, XkbUseCoreKbd, LockMask, LockMask);
    // This check also sends the lock request on its way. XkbLockModifiers merely queues it, and
    // the latch, on a connection of its own, could otherwise look before the lock is on.
    ASSERT_TRUE(locked());
    EXPECT_EQ(latch.release(), CapsLockRelease::released);
    EXPECT_FALSE(locked());
    EXPECT_EQ(latch.release(), CapsLockRelease::wasOff);
    XCloseDisplay(display);
}

TEST(X11CapsLockLatchTest, OnlyAnX11SessionsDisplayCanReachTheLatch)
{
    const struct {
        QList<std::pair<QString, QString>> variables;
        std::optional<QByteArray> display;
    } cases[] = {
        {{{"DISPLAY", ":0"}}, ":0"},
        {{{"DISPLAY", ":1"}, {"XDG_SESSION_TYPE", "x11"}}, ":1"},
        {{{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}}, std::nullopt},
        {{{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "wayland"}}, std::nullopt},
        {{{"DISPLAY", ""}}, std::nullopt},
        {{}, std::nullopt},
    };
    // A Wayland sign in either variable outweighs DISPLAY, which is also set there. An empty
    // DISPLAY counts as none.
    for (const auto &c : cases) {
        QProcessEnvironment environment;
        for (const auto &[name, value] : c.variables)
            environment.insert(name, value);
        EXPECT_EQ(X11CapsLockLatch::sessionDisplay(environment), c.display) << environment.toStringList().join(u' ').toStdString();
    }

    EXPECT_EQ(X11CapsLockLatch(std::nullopt).release(), CapsLockRelease::unsupported);
    // Capturing starts after the release without a display, so the single entry expected below
    // belongs to the display that could not be opened.
    test::ScopedLogCapture log;
    EXPECT_EQ(X11CapsLockLatch(QByteArray(":4242")).release(), CapsLockRelease::unsupported);
    EXPECT_EQ(log->withEvent(QStringLiteral("x11Display")).size(), 1);
}

} // namespace
} // namespace quill
