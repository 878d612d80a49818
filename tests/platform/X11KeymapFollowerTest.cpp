#include "platform/keyboard/LinuxSessionKeymap.h"
#include "tests/support/clock/SpinUntil.h"
#include "tests/support/http/RunTask.h"
#include "tests/support/keyboard/FakeKeyboardOptionStore.h"
#include "tests/support/keyboard/PrivateXServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <utility>

#include <sys/ioctl.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

// Xlib last: its macros would clash with Qt's headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>

// This test links with --wrap=xcb_poll_for_reply: the follower's reply polls
// come here first, so the test can choose what the server has sent by then.
extern "C" int __real_xcb_poll_for_reply(xcb_connection_t *c, unsigned int request, void **reply,
                                         xcb_generic_error_t **error);

namespace {
std::function<void(xcb_connection_t *)> beforeNextReplyPoll;
}

extern "C" int __wrap_xcb_poll_for_reply(xcb_connection_t *c, unsigned int request, void **reply,
                                         xcb_generic_error_t **error)
{
    if (const std::function<void(xcb_connection_t *)> hook = std::exchange(beforeNextReplyPoll, nullptr))
        hook(c);
    return __real_xcb_poll_for_reply(c, request, reply, error);
}

namespace quill {
namespace {

// The bytes the server has sent on `c` that nobody has read yet.
int unread(xcb_connection_t *c)
{
    int bytes = 0;
    ioctl(xcb_get_file_descriptor(c), FIONREAD, &bytes);
    return bytes;
}

// Waits (a hang's bound) until more than `bytes` wait unread on `c`.
bool moreThan(xcb_connection_t *c, int bytes)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (unread(c) <= bytes) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        usleep(1000);
    }
    return true;
}

TEST(X11KeymapFollowerTest, AChangeToldInTheSameReadAsTheAnswerIsFollowed)
{
    test::ensureCoreApplication();
    test::PrivateXServer server;
    ASSERT_FALSE(server.display().isEmpty()) << "no Xvfb";
    Display *client = XOpenDisplay(server.display().constData());
    ASSERT_TRUE(client);
    test::FakeKeyboardOptionStore options;
    LinuxSessionKeymap keymap(KeyboardSession{server.display(), false, false}, options);
    ASSERT_TRUE(test::spinUntil([&] { return keymap.capsKeySilenced() == false && keymap.latched().has_value(); }));

    // The key changes while the server, held by our client, answers nobody
    // else: the follower's read of it waits unanswered.
    XGrabServer(client);
    KeySym escape = XK_Escape;
    XChangeKeyboardMapping(client, 66, 1, &escape, 1);
    XSync(client, False);
    bool arranged = false;
    beforeNextReplyPoll = [&](xcb_connection_t *c) {
        // The answer (Escape: not silent) comes first, then the news of a
        // silenced key, both unread: the poll for the answer reads both.
        const int before = unread(c);
        XUngrabServer(client);
        XSync(client, False);
        if (!moreThan(c, before))
            return;
        const int answered = unread(c);
        arranged = test::applyKeyboardOptions(server.display(), {"caps:none"}) && moreThan(c, answered);
    };
    ASSERT_TRUE(test::spinUntil([&] { return !beforeNextReplyPoll; })) << "no read went out";
    ASSERT_TRUE(arranged) << "the server never answered or told";
    EXPECT_TRUE(test::spinUntil([&] { return keymap.capsKeySilenced() == true; })) << "the change was never read";
    XCloseDisplay(client);
}

} // namespace
} // namespace quill
