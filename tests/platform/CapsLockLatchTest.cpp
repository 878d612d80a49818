#include "platform/keyboard/LinuxSessionKeymap.h"
#include "platform/keyboard/X11KeymapFollower.h"
#include "tests/support/clock/SpinUntil.h"
#include "tests/support/http/RunTask.h"
#include "tests/support/keyboard/FakeKeyboardOptionStore.h"
#include "tests/support/keyboard/PrivateXServer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

// Xlib last: its macros would clash with Qt's headers.
#include <X11/XKBlib.h>

namespace quill {
namespace {

using namespace std::chrono_literals;

bool lockedOn(Display *display)
{
    XkbStateRec state{};
    XkbGetState(display, XkbUseCoreKbd, &state);
    return (state.locked_mods & LockMask) != 0;
}

// Another client that holds the server from a thread of its own until told
// to let go, or for 20 s at most.
class ServerGrab {
public:
    explicit ServerGrab(const QByteArray &display)
        : m_thread([this, display] {
              Display *grabber = XOpenDisplay(display.constData());
              XGrabServer(grabber);
              XSync(grabber, False);
              std::unique_lock lock(m_mutex);
              m_held = true;
              m_changed.notify_all();
              m_changed.wait_for(lock, 20s, [this] { return m_letGo; });
              m_held = false;
              lock.unlock();
              XUngrabServer(grabber);
              XCloseDisplay(grabber);
          })
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_held; });
    }
    ~ServerGrab()
    {
        letGo();
        m_thread.join();
    }
    bool held()
    {
        const std::lock_guard lock(m_mutex);
        return m_held;
    }
    void letGo()
    {
        const std::lock_guard lock(m_mutex);
        m_letGo = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_letGo = false;
    std::thread m_thread;
};

TEST(CapsLockLatchTest, TheLatchIsClearedOverTheKeymapsConnectionWithoutWaitingForTheServer)
{
    test::ensureCoreApplication();
    test::PrivateXServer server;
    ASSERT_FALSE(server.display().isEmpty()) << "no Xvfb";
    Display *display = XOpenDisplay(server.display().constData());
    ASSERT_TRUE(display);
    // On when the connection is made: released once it is.
    XkbLockModifiers(display, XkbUseCoreKbd, LockMask, LockMask);
    XSync(display, False);
    X11KeymapFollower follower(server.display());
    EXPECT_EQ(follower.releaseCapsLatch(), CapsLockRelease::released);
    ASSERT_TRUE(test::spinUntil([&] { return follower.capsLatched() == false; })) << "not connected";
    EXPECT_FALSE(lockedOn(display));
    EXPECT_EQ(follower.releaseCapsLatch(), CapsLockRelease::wasOff);

    // Turned on by a key elsewhere, and off again: the connection hears of
    // both, and tells of each as it hears it.
    std::optional<bool> told;
    follower.setLatchHandler([&] { told = follower.capsLatched(); });
    XkbLockModifiers(display, XkbUseCoreKbd, LockMask, LockMask);
    XSync(display, False);
    ASSERT_TRUE(test::spinUntil([&] { return follower.capsLatched() == true; }));
    EXPECT_EQ(told, true);
    EXPECT_EQ(follower.releaseCapsLatch(), CapsLockRelease::released);
    EXPECT_TRUE(test::spinUntil([&] { return follower.capsLatched() == false; }));
    EXPECT_EQ(told, false);
    EXPECT_FALSE(lockedOn(display));
    follower.setLatchHandler(nullptr);

    // Under another client's grab the release is sent, not waited for; the
    // latch goes off once the server takes requests again.
    XkbLockModifiers(display, XkbUseCoreKbd, LockMask, LockMask);
    XSync(display, False);
    ASSERT_TRUE(test::spinUntil([&] { return follower.capsLatched() == true; }));
    {
        ServerGrab grab(server.display());
        EXPECT_EQ(follower.releaseCapsLatch(), CapsLockRelease::released);
        EXPECT_TRUE(grab.held()) << "the release waited for the grab to end";
    }
    EXPECT_TRUE(test::spinUntil([&] { return follower.capsLatched() == false; }));
    EXPECT_FALSE(lockedOn(display));
    XCloseDisplay(display);

    // No latch to reach: under Wayland, or where the server does not answer.
    test::FakeKeyboardOptionStore unread;
    EXPECT_EQ(LinuxSessionKeymap(KeyboardSession{std::nullopt, true, true}, unread).release(), CapsLockRelease::unsupported);
    LinuxSessionKeymap unreachable(KeyboardSession{":4242", false, false}, unread);
    ASSERT_TRUE(test::spinUntil([&] { return unreachable.capsKeySilenced().has_value(); }));
    EXPECT_EQ(unreachable.release(), CapsLockRelease::unsupported);
}

} // namespace
} // namespace quill
