#include "platform/ime/HostIdentifier.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

TEST(HostIdentifierTest, SplitsTheClientNameAndFoldsAliases)
{
    const struct {
        const char16_t *name;
        HostIdentifier host;
    } cases[] = {
        {u"gtk3-im:gedit", {QStringLiteral("gtk3-im"), QStringLiteral("gedit")}},
        {u"gtk4-im:org.gnome.TextEditor", {QStringLiteral("gtk4-im"), QStringLiteral("org.gnome.TextEditor")}},
        {u"gtk3-im:firefox-esr", {QStringLiteral("gtk3-im"), QStringLiteral("firefox")}},
        {u"gtk3-im:gnome-terminal-server", {QStringLiteral("gtk3-im"), QStringLiteral("gnome-terminal")}},
        {u"gtk3-im:soffice", {QStringLiteral("gtk3-im"), QStringLiteral("libreoffice")}},
        {u"gtk3-im:a:b", {QStringLiteral("gtk3-im"), QStringLiteral("a:b")}}, // split at the first ":" only
        {u"gtk3-im:(4242)", {QStringLiteral("gtk3-im"), std::nullopt}},
        {u"gtk3-im:", {QStringLiteral("gtk3-im"), std::nullopt}},
        {u"gtk3-im:xim", {QStringLiteral("gtk3-im"), std::nullopt}},
        {u"QIBusInputContext", {QStringLiteral("QIBusInputContext"), std::nullopt}},
        {u"xim", {QStringLiteral("xim"), std::nullopt}},
        {u"GLFW_Application", {QStringLiteral("GLFW_Application"), std::nullopt}},
        {u"", {}},
        {u"gtk3-im:ged\nit", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hostIdentifier(QStringView(c.name)), c.host) << QString::fromUtf16(c.name).toStdString();

    EXPECT_EQ(hostIdentifier(QStringLiteral("gtk3-im:") + QString(300, u'x')), HostIdentifier{}) << "overlong";
}

} // namespace
} // namespace quill
