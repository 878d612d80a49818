#include "platform/keyboard/LinuxSessionKeymap.h"
#include "tests/support/keyboard/FakeKeyboardOptionStore.h"
#include "tests/support/keyboard/PrivateXServer.h"
#include "tests/support/log/CapturingLogSink.h"

#include <QProcess>

#include <gtest/gtest.h>

// Xlib last: its macros would clash with Qt's headers.
#include <X11/Xlib.h>

namespace quill {
namespace {

// setxkbmap on `display`: the layout "us" and exactly `options`.
bool applyOptions(const QByteArray &display, const QStringList &options)
{
    QStringList arguments{QStringLiteral("-display"), QString::fromLocal8Bit(display), QStringLiteral("-layout"),
                          QStringLiteral("us"), QStringLiteral("-option"), QString()};
    for (const QString &option : options)
        arguments << QStringLiteral("-option") << option;
    QProcess tool;
    tool.start(QStringLiteral("setxkbmap"), arguments);
    return tool.waitForFinished(10'000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

TEST(SessionKeymapTest, TheX11KeymapSaysWhetherTheCapsKeyIsSilenced)
{
    test::PrivateXServer server;
    ASSERT_FALSE(server.display().isEmpty()) << "no Xvfb";
    // An X server resets its keymap once its last client has gone: one stays.
    Display *client = XOpenDisplay(server.display().constData());
    ASSERT_TRUE(client);
    test::FakeKeyboardOptionStore unread;
    LinuxSessionKeymap keymap(KeyboardSession{server.display(), false, false}, unread);
    const struct {
        QStringList options;
        bool silenced;
    } cases[] = {
        {{}, false},
        {{"caps:none"}, true},
        {{"compose:ralt", "caps:none"}, true},
        // Another role for the key is no silence: it must stay the user's key.
        {{"caps:escape"}, false},
        {{"ctrl:nocaps"}, false},
        {{"caps:none", "ctrl:nocaps"}, false},
        {{}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options.join(u',').toStdString());
        ASSERT_TRUE(applyOptions(server.display(), c.options)) << "setxkbmap failed";
        EXPECT_EQ(LinuxSessionKeymap::x11CapsKeySilenced(server.display()), c.silenced);
        EXPECT_EQ(keymap.capsKeySilenced(), c.silenced);
    }
    EXPECT_EQ(unread.reads(), 0) << "on X11 only the keymap counts";
    XCloseDisplay(client);

    test::ScopedLogCapture log;
    EXPECT_EQ(LinuxSessionKeymap::x11CapsKeySilenced(":4242"), std::nullopt);
    EXPECT_EQ(log->withEvent(QStringLiteral("x11Keymap")).size(), 1);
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
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LinuxSessionKeymap keymap(c.session, options);
        EXPECT_EQ(keymap.optionListApplier(), c.applier);
        EXPECT_EQ(keymap.capsKeySilenced(), c.silenced);
        EXPECT_EQ(capsKeyConverts(keymap), c.applier == OptionListApplier::gnomeShell || c.silenced);
    }
    // GNOME Shell's list with an option that moves the Caps key wins over ours.
    options.setStored({"caps:none", "ctrl:nocaps"});
    EXPECT_FALSE(LinuxSessionKeymap({std::nullopt, true, true}, options).capsKeySilenced());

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
