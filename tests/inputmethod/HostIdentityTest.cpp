/*
 * Checks the key a host is filed under: its trimmed identifier, or "unknown:" and the second
 * string when that is empty.
 */
#include "inputmethod/hostpolicy/HostIdentity.h"

#include "tests/inputmethod/InputMethodPrinters.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

// Whitespace alone counts as empty in both strings, which leaves plain "unknown".
TEST(HostIdentityTest, SurfaceKeys)
{
    const struct {
        HostIdentity identity;
        const char *surfaceKey;
    } cases[] = {
        {{"gedit", "gtk3-im"}, "gedit"},
        {{" firefox\n", "gtk3-im"}, "firefox"},
        {{"", "qt"}, "unknown:qt"},
        {{" ", "xim"}, "unknown:xim"},
        {{"", "glfw"}, "unknown:glfw"},
        {{"", " "}, "unknown"},
        {{}, "unknown"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.identity.surfaceKey(), c.surfaceKey) << c.identity.identifier.toStdString();
}

} // namespace
} // namespace quill
