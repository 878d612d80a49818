#include "app/shell/model/MacCopy.h"
#include "app/shell/model/WebLinks.h"
#include "shared/settings/MacInterfaceLanguage.h"
#include "shared/settings/ServiceOrigins.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

const BilingualText kSample{u"中文", u"English"};

// The one rule, as the settings root applies it: the stored preference
// first, else the first preferred language of the system.
TEST(MacCopyTest, TheStoredLanguageElseTheFirstPreferredLanguageDecides)
{
    const struct {
        const char16_t *stored;
        QStringList preferred;
        bool chinese;
    } cases[] = {
        {u"system", {u"zh-Hant-TW"_qs, u"en-US"_qs}, true}, // any Chinese variant; the Simplified texts
        {u"system", {u"en-GB"_qs, u"zh-Hans-CN"_qs}, false}, // only the first entry counts
        {u"system", {}, false},
        {u"system", {u"zhx"_qs}, true}, // a plain prefix test, as written
        {u"system", {u"ZH-CN"_qs}, false},
        {u"Chinese", {u"en-US"_qs}, false}, // unknown values act as the system
        {u"Chinese", {u"zh-CN"_qs}, true},
        {u"", {u"zh-CN"_qs}, true},
        {u"english", {u"zh-CN"_qs}, false},
        {u"simplifiedChinese", {u"en-US"_qs}, true},
        {u"simplifiedchinese", {u"en-US"_qs}, false},
    };
    for (const auto &c : cases) {
        const QString stored = QString::fromUtf16(c.stored);
        SCOPED_TRACE(stored.toStdString() + " / " + c.preferred.join(u',').toStdString());
        int asked = 0;
        const MacCopy copy(interfaceLanguageFromStored(stored), [&asked, &c] {
            ++asked;
            return c.preferred;
        });
        EXPECT_EQ(copy.isChinese(), c.chinese);
        EXPECT_EQ(copy.text(kSample), c.chinese ? u"中文"_qs : u"English"_qs);
        EXPECT_EQ(copy.picker()(kSample), copy.text(kSample));
        EXPECT_EQ(copy.sectionTitle(MacSettingsSection::conversion), c.chinese ? u"转换"_qs : u"Conversion"_qs);
        // A chosen language never asks the system.
        if (copy.language() != MacInterfaceLanguage::system) {
            EXPECT_EQ(asked, 0);
        }
    }
}

// "system" reads the preferred languages at every pick: a change shows at
// the next redraw, without a new copy.
TEST(MacCopyTest, TheSystemLanguageIsAskedAtEveryPick)
{
    QStringList preferred{u"en-US"_qs};
    const MacCopy copy(MacInterfaceLanguage::system, [&preferred] { return preferred; });
    const TextPicker picker = copy.picker();
    EXPECT_EQ(copy.text(kSample), u"English");
    preferred = {u"zh-CN"_qs};
    EXPECT_EQ(copy.text(kSample), u"中文");
    EXPECT_EQ(picker(kSample), u"中文");
}

TEST(MacSettingsSectionTest, TheSidebarListsSixSectionsWithoutTheDiagnostics)
{
    const QList<MacSettingsSection> expected{MacSettingsSection::overview,      MacSettingsSection::inputMethod,
                                             MacSettingsSection::conversion,    MacSettingsSection::languagePacks,
                                             MacSettingsSection::account,       MacSettingsSection::privacy};
    EXPECT_EQ(sidebarSections(), expected);

    // The hidden section still has its title and symbol.
    const MacCopy english(MacInterfaceLanguage::english, {});
    const MacCopy chinese(MacInterfaceLanguage::simplifiedChinese, {});
    EXPECT_EQ(english.sectionTitle(MacSettingsSection::replacementDebug), u"Replacement Debug");
    EXPECT_EQ(chinese.sectionTitle(MacSettingsSection::replacementDebug), u"替换调试");
    EXPECT_EQ(sectionSystemImage(MacSettingsSection::replacementDebug), u"ladybug");
    EXPECT_EQ(english.sectionTitle(MacSettingsSection::account), u"Account & Credits");
    EXPECT_EQ(sectionSystemImage(MacSettingsSection::privacy), u"hand.raised");

    // Raw values match exactly.
    EXPECT_EQ(fromRawValue<MacSettingsSection>(u"overview"), MacSettingsSection::overview);
    EXPECT_EQ(fromRawValue<MacSettingsSection>(u"Overview"), std::nullopt);
    EXPECT_EQ(fromRawValue<MacSettingsSection>(u"replacementDebug"), MacSettingsSection::replacementDebug);
}

TEST(WebLinksTest, PagesLieOnTheWebSitesOrigin)
{
    const WebLinks builtIn(ServiceOrigins{}.websiteOrigin);
    EXPECT_EQ(builtIn.privacyPolicyURL(), QUrl(u"https://www.quillvane.invalid/privacy/"_qs));
    EXPECT_EQ(builtIn.termsOfUseURL(), QUrl(u"https://www.quillvane.invalid/terms/"_qs));
    EXPECT_EQ(builtIn.supportURL(), QUrl(u"https://www.quillvane.invalid/support/"_qs));
    EXPECT_EQ(builtIn.websiteURL(), QUrl(u"https://www.quillvane.invalid/"_qs));
    EXPECT_EQ(WebLinks(u"http://127.0.0.1:8080"_qs).termsOfUseURL(), QUrl(u"http://127.0.0.1:8080/terms/"_qs));
}

} // namespace
} // namespace quill
