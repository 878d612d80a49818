/*
 * Runs the platform choice over a table of environments, each derived from one GNOME on Wayland
 * base by replacing a few variables. The expected answer is xcb when GNOME runs on Wayland with an
 * X display present and no platform is asked for; otherwise it is an empty string.
 */
#include "app/shell/model/WindowPlatform.h"

#include <gtest/gtest.h>

namespace quill::test {
namespace {

TEST(WindowPlatformTest, XwaylandUnderGnomeOnWaylandUnlessAPlatformIsAskedFor)
{
    struct Case {
        const char *name;
        QList<std::pair<QString, QString>> variables;
        QString platform;
    };
    const QList<std::pair<QString, QString>> gnomeOnWayland{{u"XDG_SESSION_TYPE"_qs, u"wayland"_qs},
                                                            {u"XDG_CURRENT_DESKTOP"_qs, u"GNOME"_qs},
                                                            {u"WAYLAND_DISPLAY"_qs, u"wayland-0"_qs},
                                                            {u"DISPLAY"_qs, u":0"_qs}};
    const auto with = [&gnomeOnWayland](QList<std::pair<QString, QString>> changes) {
        QList<std::pair<QString, QString>> variables = gnomeOnWayland;
        for (const auto &change : changes) {
            // The old entry goes first so that a name occurs once. If it stayed, emptying DISPLAY
            // would leave the base value ":0" in the list, and the loop that fills the environment
            // would still insert it.
            variables.removeIf([&change](const auto &variable) { return variable.first == change.first; });
            variables.append(change);
        }
        return variables;
    };
    const QList<Case> cases{
        {"GNOME on Wayland", gnomeOnWayland, u"xcb"_qs},
        {"Ubuntu's GNOME", with({{u"XDG_CURRENT_DESKTOP"_qs, u"ubuntu:GNOME"_qs}}), u"xcb"_qs},
        {"a Wayland display without the session type", with({{u"XDG_SESSION_TYPE"_qs, u""_qs}}), u"xcb"_qs},
        {"the user's own platform", with({{u"QT_QPA_PLATFORM"_qs, u"wayland"_qs}}), u""_qs},
        {"no Xwayland", with({{u"DISPLAY"_qs, u""_qs}}), u""_qs},
        {"GNOME on X11", with({{u"XDG_SESSION_TYPE"_qs, u"x11"_qs}, {u"WAYLAND_DISPLAY"_qs, u""_qs}}), u""_qs},
        {"another compositor", with({{u"XDG_CURRENT_DESKTOP"_qs, u"KDE"_qs}}), u""_qs},
    };
    for (const Case &c : cases) {
        QProcessEnvironment environment;
        for (const auto &[name, value] : c.variables) {
            // An empty value in the table means the variable is left out altogether, so the "no
            // Xwayland" row runs without DISPLAY instead of with an empty one.
            if (!value.isEmpty())
                environment.insert(name, value);
        }
        EXPECT_EQ(WindowPlatform::choose(environment), c.platform) << c.name;
    }
}

} // namespace
} // namespace quill::test
