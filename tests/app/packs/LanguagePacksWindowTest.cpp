// The language-pack page as the program registers it, inside the settings
// window over the loopback control plane.

#include "app/packs/LanguagePacksSettingsView.h"
#include "app/packs/PackCardView.h"
#include "app/program/SettingsPages.h"
#include "app/shell/kit/BrandButton.h"
#include "app/shell/kit/ToggleSwitch.h"
#include "app/shell/window/SettingsSidebar.h"
#include "shared/resources/lexicon/LexiconBuiltInPacks.h"
#include "shared/settings/MacInterfaceLanguage.h"
#include "tests/account/store/LegalPack.h"
#include "tests/app/shell/window/SettingsWindowFixture.h"

#include <QLabel>
#include <QListWidget>
#include <QTest>

namespace quill::test {
namespace {

// One run of the test: the stored language setting and the texts the page must show under it. The
// pointers refer to string literals, which live as long as the program.
struct LanguageCase {
    const char *stored; // "mac_interface_language"
    const char16_t *title;
    const char16_t *signInRequired;
};

class LanguagePacksWindowTest : public SettingsWindowFixture, public ::testing::WithParamInterface<LanguageCase> {
protected:
    void SetUp() override
    {
        SettingsWindowFixture::SetUp();
        // Both values are seeded before the test first calls window(), so the window finds them in
        // the suite when it reads its settings.
        fakes.suites.standardSuite()->seed(QuillvaneSettingsView::kOnboardingVersionKey, qint64(2));
        fakes.suites.standardSuite()->seed(kInterfaceLanguageKey, QString::fromLatin1(GetParam().stored));
        // The program's own table of pages, so the test covers the registration as well as the
        // page.
        pages = settingsPages();
    }

    // Sends a real mouse click to the middle of the section's row. The row number is the section's
    // place in sidebarSections(), so the list must keep that order and the section must be in it.
    void clickSidebarRow(MacSettingsSection section)
    {
        QListWidget &list = *window().sidebar()->list();
        QListWidgetItem *item = list.item(int(sidebarSections().indexOf(section)));
        // The viewport receives an item view's mouse events, and visualItemRect() is in its
        // coordinates.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(item).center());
    }
    // Null while another section's page is current, which the test uses to tell whether this one
    // is shown.
    LanguagePacksSettingsView *page() { return dynamic_cast<LanguagePacksSettingsView *>(window().currentPage()); }
    PackCardView *card(const QString &packId)
    {
        // Null both without the page and without the card, so it can be polled while the page is
        // still loading.
        return page() ? page()->findChild<PackCardView *>(QStringLiteral("packCard.") + packId) : nullptr;
    }
    // A total since the control plane started, so checks compare it with an earlier reading.
    int catalogueFetches() { return controlPlane.requestCount("GET", "/v1/language-packs/catalog"); }
};

TEST_P(LanguagePacksWindowTest, TheSidebarRowShowsThePageOverTheWindowsStoreAndSuites)
{
    const LexiconSyncPack legal = legalPack();
    controlPlane.addPack({legal.toJson(), 120});
    window().resize(QuillvaneSettingsWindow::kDefaultSize);
    window().show();
    // The account store's start-up has to be over before the baseline is read, or its requests
    // could be counted as the page's.
    ASSERT_TRUE(spinUntil([this] { return root().accountStore().hasCompletedBootstrap(); }));
    settle(root());
    ASSERT_EQ(page(), nullptr);

    const int fetched = catalogueFetches();
    clickSidebarRow(MacSettingsSection::languagePacks);
    EXPECT_EQ(root().selection().value(), MacSettingsSection::languagePacks);
    ASSERT_NE(page(), nullptr);
    EXPECT_EQ(page()->findChild<QLabel *>(QStringLiteral("pageTitle"))->text(), QString::fromUtf16(GetParam().title));

    // Shown, the page asks the window's account store for the catalogue:
    // the pack for sale arrives, locked while nobody is signed in.
    ASSERT_TRUE(spinUntil([&] { return card(legal.packId) != nullptr; }));
    settle(root());
    EXPECT_EQ(catalogueFetches(), fetched + 1);
    auto *action = card(legal.packId)->findChild<BrandButton *>(QStringLiteral("packActionButton"));
    EXPECT_EQ(action->text(), QString::fromUtf16(GetParam().signInRequired));
    EXPECT_FALSE(action->isEnabled());

    // Its switch writes the shared suite the input method reads.
    const QString shorts = lexicon::kChineseBaseShortsPackId;
    ASSERT_NE(card(shorts), nullptr);
    card(shorts)->findChild<ToggleSwitch *>(QStringLiteral("packEnabledSwitch"))->click();
    // Read through the program's own pack store rather than from the page, so it shows that the
    // switch was written.
    EXPECT_FALSE(fakes.services().packStore().isPackEnabled(shorts));

    // Another section replaces the page; coming back builds it anew, which
    // asks again and reads the switch's state back.
    clickSidebarRow(MacSettingsSection::account);
    EXPECT_EQ(page(), nullptr);
    clickSidebarRow(MacSettingsSection::languagePacks);
    // The second visit must fetch again: one request for each time the page was opened, on top of
    // the baseline.
    ASSERT_TRUE(spinUntil([&] { return catalogueFetches() == fetched + 2; }));
    settle(root());
    ASSERT_NE(card(shorts), nullptr);
    // This is a new widget, so its position can only come from what the first page stored.
    EXPECT_FALSE(card(shorts)->findChild<ToggleSwitch *>(QStringLiteral("packEnabledSwitch"))->isChecked());
}

// The stored language names the run. GoogleTest allows only letters, digits and underscores there,
// which a new case's value must respect.
INSTANTIATE_TEST_SUITE_P(Languages, LanguagePacksWindowTest,
                         ::testing::Values(LanguageCase{"english", u"Language Packs", u"Sign in required"},
                                           LanguageCase{"simplifiedChinese", u"语言包", u"需要登录"}),
                         [](const auto &info) { return std::string(info.param.stored); });

} // namespace
} // namespace quill::test
