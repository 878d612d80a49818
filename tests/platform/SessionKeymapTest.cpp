#include "platform/keyboard/LinuxSessionKeymap.h"
#include "tests/support/clock/SpinUntil.h"
#include "tests/support/http/RunTask.h"
#include "tests/support/keyboard/FakeKeyboardOptionStore.h"
#include "tests/support/keyboard/PrivateXServer.h"
#include "tests/support/log/CapturingLogSink.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>

// Xlib last: its macros would clash with Qt's headers.
#include <X11/Xlib.h>

namespace quill {
namespace {

TEST(SessionKeymapTest, TheX11KeymapIsFollowedAsItChanges)
{
    test::ensureCoreApplication();
    test::PrivateXServer server;
    ASSERT_FALSE(server.display().isEmpty()) << "no Xvfb";
    // An X server resets its keymap once its last client has gone: one stays.
    Display *client = XOpenDisplay(server.display().constData());
    ASSERT_TRUE(client);
    test::FakeKeyboardOptionStore unread;
    LinuxSessionKeymap keymap(KeyboardSession{server.display(), false, false}, unread);
    int changes = 0;
    keymap.setChangeHandler([&changes] { ++changes; });
    // Each keymap unlike the one before: only the server's news can tell.
    const struct {
        QStringList options;
        bool silenced;
    } cases[] = {
        {{}, false},
        {{"caps:none"}, true},
        // Another role for the key is no silence: it must stay the user's key.
        {{"caps:escape"}, false},
        {{"compose:ralt", "caps:none"}, true},
        {{"ctrl:nocaps"}, false},
        {{"caps:none"}, true},
        {{"caps:none", "ctrl:nocaps"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options.join(u',').toStdString());
        ASSERT_TRUE(test::applyKeyboardOptions(server.display(), c.options)) << "setxkbmap failed";
        EXPECT_TRUE(test::spinUntil([&] { return keymap.capsKeySilenced() == c.silenced; }));
    }
    EXPECT_EQ(changes, int(std::size(cases)));
    EXPECT_EQ(unread.reads(), 0) << "on X11 only the keymap counts";
    XCloseDisplay(client);
}

TEST(SessionKeymapTest, NoQuestionWaitsForTheServerAndItsLossEndsOnlyTheFollowing)
{
    test::ensureCoreApplication();
    std::optional<test::PrivateXServer> server(std::in_place);
    ASSERT_FALSE(server->display().isEmpty()) << "no Xvfb";
    const QByteArray display = server->display();
    Display *client = XOpenDisplay(display.constData());
    ASSERT_TRUE(client);
    ASSERT_TRUE(test::applyKeyboardOptions(display, {"caps:none"}));
    test::FakeKeyboardOptionStore unread;

    // Another client holds the server: nothing is answered, nobody waits.
    XGrabServer(client);
    XSync(client, False);
    const int sockets = server->sockets();
    LinuxSessionKeymap keymap(KeyboardSession{display, false, false}, unread);
    QList<std::optional<bool>> changes;
    keymap.setChangeHandler([&] { changes.append(keymap.capsKeySilenced()); });
    EXPECT_EQ(keymap.capsKeySilenced(), std::nullopt);
    // Its connection has reached the server, which holds its setup.
    EXPECT_TRUE(test::spinUntil([&] { return server->sockets() > sockets; })) << "the keymap never connected";
    EXPECT_EQ(keymap.capsKeySilenced(), std::nullopt);
    XUngrabServer(client);
    XSync(client, False);
    EXPECT_TRUE(test::spinUntil([&] { return keymap.capsKeySilenced() == true; }));

    // The server goes away: the key counts as Caps Lock again, said once.
    XCloseDisplay(client);
    test::ScopedLogCapture log;
    server.reset();
    EXPECT_TRUE(test::spinUntil([&] { return keymap.capsKeySilenced() == false; }));
    // Nothing before the server's first answer, not even while it was held.
    EXPECT_EQ(changes, (QList<std::optional<bool>>{true, false}));
    const QList<LogRecord> lost = log->withEvent(QStringLiteral("x11Keymap"));
    ASSERT_EQ(lost.size(), 1);
    EXPECT_EQ(lost[0].value(QStringLiteral("status")), QStringLiteral("lost"));

    // A server that cannot be reached silences nothing.
    LinuxSessionKeymap unreachable(KeyboardSession{":4242", false, false}, unread);
    EXPECT_TRUE(test::spinUntil([&] { return unreachable.capsKeySilenced() == false; }));
}

TEST(SessionKeymapTest, UnderWaylandOnlyGnomeShellAppliesTheOptionList)
{
    test::FakeKeyboardOptionStore options({"compose:ralt", "caps:none"});
    const struct {
        const char *name;
        KeyboardSession session;
        OptionListApplier applier;
        bool silenced;
    } cases[] = {
        {"GNOME on Wayland", {std::nullopt, true, true}, OptionListApplier::gnomeShell, true},
        {"another compositor", {std::nullopt, true, false}, OptionListApplier::nobody, false},
        {"no display", {std::nullopt, false, false}, OptionListApplier::nobody, false},
        {"GNOME without a display", {std::nullopt, false, true}, OptionListApplier::nobody, false},
        // On X11 the keymap of a display that does not answer silences nothing.
        {"GNOME on X11", {":4242", false, true}, OptionListApplier::gnomeShell, false},
        {"another X11 desktop", {":4242", false, false}, OptionListApplier::unknown, false},
    };
    test::ensureCoreApplication();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LinuxSessionKeymap keymap(c.session, options);
        EXPECT_EQ(keymap.optionListApplier(), c.applier);
        EXPECT_EQ(keymap.capsKeySilenced().value_or(false), c.silenced);
        EXPECT_EQ(capsKeyConverts(keymap), c.applier == OptionListApplier::gnomeShell || c.silenced);
    }
    // GNOME Shell's list with an option that moves the Caps key wins over ours.
    options.setStored({"caps:none", "ctrl:nocaps"});
    EXPECT_EQ(LinuxSessionKeymap({std::nullopt, true, true}, options).capsKeySilenced(), false);

    const struct {
        QList<std::pair<QString, QString>> variables;
        KeyboardSession session;
    } environments[] = {
        {{{"DISPLAY", ":0"}, {"XDG_CURRENT_DESKTOP", "openbox"}}, {":0", false, false}},
        {{{"DISPLAY", ":1"}, {"XDG_SESSION_TYPE", "x11"}, {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}}, {":1", false, true}},
        {{{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "GNOME"}}, {std::nullopt, true, true}},
        {{{"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "KDE"}}, {std::nullopt, true, false}},
        {{}, {std::nullopt, false, false}},
    };
    for (const auto &e : environments) {
        QProcessEnvironment environment;
        for (const auto &[name, value] : e.variables)
            environment.insert(name, value);
        EXPECT_EQ(KeyboardSession::of(environment), e.session) << environment.toStringList().join(u' ').toStdString();
    }
}

} // namespace
} // namespace quill
