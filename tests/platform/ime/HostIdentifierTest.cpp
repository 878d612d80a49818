/*
 * Pins down how the name an input client gives itself turns into a HostIdentifier: a toolkit tag
 * beside an optional application name. The first test compares whole identifiers; the second
 * compares surfaceKey(), with the desktop's name for the application as a second source. Rows
 * share no state, so one can be added or changed alone.
 */
#include "platform/ime/HostIdentifier.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

TEST(HostIdentifierTest, SplitsTheClientNameFoldsToolkitsAndAliases)
{
    // A name can be half known or refused. "gtk3-im:(4242)" keeps its tag and lacks only the
    // application, while an empty name, or one with a line break, gives the default identifier.
    const struct {
        const char16_t *name;
        HostIdentifier host;
    } cases[] = {
        {u"gtk3-im:gedit", {QStringLiteral("gtk3"), QStringLiteral("gedit")}},
        {u"gtk4-im:org.gnome.TextEditor", {QStringLiteral("gtk4"), QStringLiteral("org.gnome.TextEditor")}},
        {u"gtk3-im:firefox-esr", {QStringLiteral("gtk3"), QStringLiteral("firefox")}},
        {u"gtk3-im:gnome-terminal-server", {QStringLiteral("gtk3"), QStringLiteral("gnome-terminal")}},
        {u"gtk3-im:soffice", {QStringLiteral("gtk3"), QStringLiteral("libreoffice")}},
        {u"gtk3-im:a:b", {QStringLiteral("gtk3"), QStringLiteral("a:b")}}, // split at the first ":" only
        {u"gtk3-im:(4242)", {QStringLiteral("gtk3"), std::nullopt}},
        {u"gtk3-im:", {QStringLiteral("gtk3"), std::nullopt}},
        {u"gtk3-im:xim", {QStringLiteral("gtk3"), std::nullopt}},
        {u"gtk-im:gedit", {QStringLiteral("gtk-im"), QStringLiteral("gedit")}}, // an unknown tag stays as sent
        {u"QIBusInputContext", {QStringLiteral("qt"), std::nullopt}},
        {u"xim", {QStringLiteral("xim"), std::nullopt}},
        {u"GLFW_Application", {QStringLiteral("glfw"), std::nullopt}},
        {u"", {}},
        {u"gtk3-im:ged\nit", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hostIdentifier(QStringView(c.name)), c.host) << QString::fromUtf16(c.name).toStdString();

    // 8 + 300 = 308 characters: the whole name is refused, not cut to fit.
    EXPECT_EQ(hostIdentifier(QStringLiteral("gtk3-im:") + QString(300, u'x')), HostIdentifier{}) << "overlong";
}

TEST(HostIdentifierTest, NamelessClientsTakeTheNameTheDesktopGivesTheirApplication)
{
    // The key is the application where one is known, else "unknown:" and the toolkit tag, else
    // plain "unknown". Instances go through aliases too, so "firefox-esr" gives "firefox".
    const struct {
        const char16_t *name;
        std::optional<QString> instance;
        const char *surfaceKey;
    } cases[] = {
        {u"QIBusInputContext", QStringLiteral("konsole"), "konsole"},
        {u"QIBusInputContext", QStringLiteral("Konsole"), "konsole"},
        {u"xim", QStringLiteral("xterm"), "xterm"},
        {u"xim", QStringLiteral("gnome-terminal-server"), "gnome-terminal"},
        {u"QIBusInputContext", std::nullopt, "unknown:qt"},
        {u"QIBusInputContext", QStringLiteral(""), "unknown:qt"},
        {u"QIBusInputContext", QStringLiteral("bad\tname"), "unknown:qt"},
        {u"GLFW_Application", QStringLiteral("kitty"), "unknown:glfw"}, // names no application, but not Qt or XIM
        {u"gtk3-im:gedit", QStringLiteral("konsole"), "gedit"},         // a named client keeps its name
        {u"gtk3-im:(4242)", QStringLiteral("gedit"), "unknown:gtk3"},
        {u"", QStringLiteral("konsole"), "unknown"},
        // GNOME Shell's one client for every native Wayland application.
        {u"gnome-shell", QStringLiteral("gedit"), "gedit"},
        {u"gnome-shell", QStringLiteral("firefox-esr"), "firefox"},
        {u"gnome-shell", std::nullopt, "unknown:gnome-shell"},
    };
    for (const auto &c : cases) {
        // Keeps an empty instance apart from a missing one: "" still reaches the call as a value,
        // and both must end at "unknown:qt". The view borrows the row's string, which outlives the
        // call.
        const std::optional<QStringView> instance = c.instance ? std::optional<QStringView>(*c.instance) : std::nullopt;
        EXPECT_EQ(hostIdentifier(QStringView(c.name), instance).surfaceKey(), c.surfaceKey)
            << QString::fromUtf16(c.name).toStdString() << " in " << c.instance.value_or("(none)").toStdString();
    }
}

} // namespace
} // namespace quill
