// The sidebar footer's texts: version line, update line, tooltip and spoken label.

#include "app/shell/settingsview/VersionFooter.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

// Builds the footer for both values of the update flag in both languages, with version 1.2 and
// build 34 throughout, so that a difference between rows comes from the flag or the language
// alone.
TEST(VersionFooterTest, TextsFollowTheUpdateFlagAndTheLanguage)
{
    struct Case {
        bool updateAvailable;
        MacInterfaceLanguage language;
        // std::nullopt stands for no line at all, which differs from an empty string.
        std::optional<QString> updateLine;
        QString toolTip;
        QString accessibleName;
    };
    const Case cases[] = {
        {false, MacInterfaceLanguage::english, std::nullopt, u"Current version"_qs, u"Version 1.2 (34)"_qs},
        {true, MacInterfaceLanguage::english, u"Update available"_qs, u"Open Overview to update the app"_qs,
         u"Version 1.2 (34), update available"_qs},
        {false, MacInterfaceLanguage::simplifiedChinese, std::nullopt, u"当前版本"_qs, u"版本 1.2 (34)"_qs},
        {true, MacInterfaceLanguage::simplifiedChinese, u"有可用更新"_qs, u"打开概览以更新应用"_qs,
         u"版本 1.2 (34)\uFF0C有可用更新"_qs},
    };
    for (const Case &c : cases) {
        const VersionFooter footer = VersionFooter::make(u"1.2"_qs, u"34"_qs, c.updateAvailable, MacCopy(c.language, {}));
        EXPECT_EQ(footer.versionLine, u"1.2 (34)");
        EXPECT_EQ(footer.updateLine, c.updateLine);
        EXPECT_EQ(footer.showsUpdateDot(), c.updateAvailable);
        EXPECT_EQ(footer.toolTip, c.toolTip);
        EXPECT_EQ(footer.accessibleName, c.accessibleName);
    }
}

TEST(VersionFooterTest, AMissingVersionShowsItsDashAndPlaceholdersInItStayAsWritten)
{
    const MacCopy english(MacInterfaceLanguage::english, {});
    EXPECT_EQ(VersionFooter::make(u"\u2014"_qs, u"\u2014"_qs, false, english).versionLine, u"\u2014 (\u2014)");
    // The version given is itself "%2". If a pattern such as "Version %1 (%2)" were filled one
    // argument after the other, the second would land in the version's text as well and give
    // "Version 7 (7)".
    EXPECT_EQ(VersionFooter::make(u"%2"_qs, u"7"_qs, false, english).accessibleName, u"Version %2 (7)");
}

} // namespace
} // namespace quill
