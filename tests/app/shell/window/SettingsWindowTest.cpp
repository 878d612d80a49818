// The settings window: the update gate, the sidebar and its footer, the page
// switch, the onboarding sheet and the required-update screen, offscreen.

#include "app/shell/kit/SettingsPageHeader.h"
#include "app/shell/kit/Sheet.h"
#include "app/shell/window/QuillvaneSettingsWindow.h"
#include "app/shell/window/RequiredClientUpdateView.h"
#include "app/shell/window/SettingsSidebar.h"
#include "tests/app/shell/window/SettingsWindowFixture.h"
#include "tests/support/app/WidgetLookup.h"

#include <QAccessible>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace quill::test {
namespace {

// Drives an offscreen settings window over fakes and compares its widgets with the state of the
// root. Tests change state through the root (policy, selection, stored language) or through widget
// input, then read the other side, so both directions of the binding are covered. The first call
// of window() builds the window and moves `pages` into it, so page and onboarding factories have
// to be registered before that call. Widgets that go by deferred deletion are flushed by hand
// before a test checks that they are gone. The last two tests build the update screen alone,
// without a window.
QuillvaneClientPolicy policy(QuillvaneClientPolicyStatus status, QUrl updateURL = {})
{
    QuillvaneClientPolicy value;
    value.status = status;
    value.updateURL = std::move(updateURL);
    return value;
}

// Every helper below reaches window() in the end, so even a row lookup builds the window if the
// test has not done so yet.
class SettingsWindowTest : public SettingsWindowFixture {
protected:
    void SetUp() override
    {
        SettingsWindowFixture::SetUp();
        // Onboarding done: no sheet unless a test asks for one.
        fakes.suites.standardSuite()->seed(QuillvaneSettingsView::kOnboardingVersionKey, qint64(2));
    }
    QListWidget &list() { return *window().sidebar()->list(); }
    // The selected row (the current one only while the list has the focus).
    int selectedRow() { return list().row(list().selectedItems().value(0)); }
    // The row number is the section's place in sidebarSections(). A section that is not listed
    // there gives index -1, for which item() returns null, so pass only sections that have a row.
    QListWidgetItem &row(MacSettingsSection section) { return *list().item(int(sidebarSections().indexOf(section))); }
    // Looks the label up anew on each call, because a page switch replaces the page. A page
    // without such a label gives an empty string, so the comparison fails instead of crashing.
    QString pageTitle()
    {
        const auto *title = window().currentPage()->findChild<QLabel *>(QStringLiteral("pageTitle"));
        return title ? title->text() : QString();
    }
};

TEST_F(SettingsWindowTest, OpensAtItsSizeWithAFixedSidebarAndTheDetailTakingTheRest)
{
    EXPECT_EQ(window().windowTitle(), u"Quillvane");
    EXPECT_EQ(window().size(), QSize(920, 680));
    EXPECT_EQ(window().minimumSize(), QSize(860, 620));
    // Wider than the opening size by 280 pixels, which must all go to the detail because the
    // sidebar stays at 220.
    window().resize(1200, 800);
    window().show();
    // Delivers the posted layout requests, so that the widths below are the settled ones.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(window().sidebar()->width(), 220);
    // 220 for the sidebar and one pixel of slack leave the page at least 979 of the 1200.
    EXPECT_GE(window().currentPage()->width(), 1200 - 221);
}

TEST_F(SettingsWindowTest, TheGateShowsOnlyTheUpdateScreenAndGivesBackThePageThatWasChosen)
{
    window().show();
    // Chosen through the list rather than the root, so the choice has to travel from the sidebar
    // to the root's selection before the gate comes down.
    list().setCurrentItem(&row(MacSettingsSection::account));
    ASSERT_EQ(root().selection().value(), MacSettingsSection::account);

    const QUrl address(QStringLiteral("https://www.quillvane.invalid/download"));
    // No event loop runs between this and the next checks, so the switch to the update screen has
    // to happen within the call.
    root().accountStore().setPolicy(policy(QuillvaneClientPolicyStatus::updateRequired, address));
    EXPECT_TRUE(window().showsUpdateScreen());
    EXPECT_FALSE(window().sidebar()->isVisible());
    EXPECT_EQ(window().updateView()->updateURL(), address);
    // The screen joins the window's layout when first shown, and fills it.
    test::settleWidgets();
    EXPECT_TRUE(window().updateView()->isVisible());
    EXPECT_EQ(window().updateView()->geometry(), QRect(QPoint(0, 0), window().size()));

    // Lifting the gate must not reset the selection: the account page comes back with its title,
    // not the overview.
    root().accountStore().setPolicy(policy(QuillvaneClientPolicyStatus::supported));
    EXPECT_FALSE(window().showsUpdateScreen());
    EXPECT_TRUE(window().sidebar()->isVisible());
    EXPECT_EQ(root().selection().value(), MacSettingsSection::account);
    EXPECT_EQ(pageTitle(), u"Account & Credits");
}

TEST_F(SettingsWindowTest, AnAvailableUpdateMarksTheOverviewRowAndTheFooter)
{
    window().show();
    const VersionFooterButton &footer = *window().sidebar()->footerButton();
    const auto *updateLine = footer.findChild<QLabel *>(QStringLiteral("versionUpdateLine"));
    const auto *dot = footer.findChild<QWidget *>(QStringLiteral("versionUpdateDot"));
    // Both passes use the same window and the same looked-up labels, so the second one proves that
    // the marks are taken away again and not merely absent at the start.
    for (const bool available : {true, false}) {
        SCOPED_TRACE(available ? "update available" : "supported");
        root().accountStore().setPolicy(
            policy(available ? QuillvaneClientPolicyStatus::updateAvailable : QuillvaneClientPolicyStatus::supported));
        EXPECT_EQ(row(MacSettingsSection::overview).data(Qt::AccessibleDescriptionRole).toString(),
                  available ? u"Update available"_qs : QString());
        // The mark belongs to the overview row alone; another row must stay without a description
        // in both passes.
        EXPECT_TRUE(row(MacSettingsSection::account).data(Qt::AccessibleDescriptionRole).toString().isEmpty());
        EXPECT_EQ(footer.findChild<QLabel *>(QStringLiteral("versionLine"))->text(), u"1.2 (34)");
        EXPECT_EQ(updateLine->isVisible(), available);
        EXPECT_EQ(dot->isVisible(), available);
        EXPECT_EQ(footer.toolTip(), available ? u"Open Overview to update the app"_qs : u"Current version"_qs);
        EXPECT_EQ(footer.accessibleName(),
                  available ? u"Version 1.2 (34), update available"_qs : u"Version 1.2 (34)"_qs);
    }
}

TEST_F(SettingsWindowTest, TheFooterSelectsTheOverview)
{
    window().show();
    // Starts away from the overview, so that the click really has to move the selection, and shows
    // on the way that a change at the root reaches the list.
    root().selection().set(MacSettingsSection::privacy);
    EXPECT_EQ(selectedRow(), sidebarSections().indexOf(MacSettingsSection::privacy));
    QTest::mouseClick(window().sidebar()->footerButton(), Qt::LeftButton);
    EXPECT_EQ(root().selection().value(), MacSettingsSection::overview);
    EXPECT_EQ(selectedRow(), 0);
}

TEST_F(SettingsWindowTest, TheDiagnosticsHaveNoRowAndGiveWayToTheOverviewWhenTheListShows)
{
    // Reading the count builds the window but does not show it, so the selection below is still
    // made before the list first appears.
    EXPECT_EQ(list().count(), 6);
    root().selection().set(MacSettingsSection::replacementDebug);
    window().show();
    EXPECT_EQ(root().selection().value(), MacSettingsSection::overview);
}

TEST_F(SettingsWindowTest, ChoosingAnotherLanguageRelabelsTheWholeWindowAtOnce)
{
    // Set first so that the texts which exist only with an update pending, such as the row's
    // description and the footer's tooltip, are there to be translated.
    root().accountStore().setPolicy(policy(QuillvaneClientPolicyStatus::updateAvailable));
    window().show();
    EXPECT_EQ(row(MacSettingsSection::languagePacks).text(), u"Language Packs");
    EXPECT_EQ(pageTitle(), u"Overview");

    root().interfaceLanguageRaw().set(QStringLiteral("simplifiedChinese"));
    EXPECT_EQ(row(MacSettingsSection::languagePacks).text(), u"语言包");
    EXPECT_EQ(row(MacSettingsSection::overview).data(Qt::AccessibleDescriptionRole).toString(), u"有可用更新");
    EXPECT_EQ(window().sidebar()->footerButton()->toolTip(), u"打开概览以更新应用");
    EXPECT_EQ(window().sidebar()->footerButton()->accessibleName(), u"版本 1.2 (34)\uFF0C有可用更新");
    // The update screen is not up under this policy, but its labels must change as well, or a
    // later gate would show the old language.
    EXPECT_EQ(window().updateView()->findChild<QLabel *>(QStringLiteral("updateRequiredTitle"))->text(), u"需要更新");
    EXPECT_EQ(pageTitle(), u"概览");
    EXPECT_EQ(window().locale().language(), QLocale::Chinese);
}

TEST_F(SettingsWindowTest, ASectionsPageIsBuiltWhenItIsShownAndGoesWhenAnotherIs)
{
    int built = 0;
    QPointer<QWidget> conversionPage;
    const QuillvaneSettingsView *seenRoot = nullptr;
    // The factory captures locals of this test by reference, while the window lives on until
    // TearDown, so switch to this section only within the test body.
    pages.addPage(MacSettingsSection::conversion, [&](const SettingsPageContext &context) {
        ++built;
        seenRoot = &context.root;
        conversionPage = new QLabel(context.copy().sectionTitle(MacSettingsSection::conversion));
        return conversionPage.data();
    });
    window().show();
    // The overview is selected at the start and has no registered page here, so the window falls
    // back to its placeholder.
    EXPECT_EQ(window().currentPage()->objectName(), u"placeholderPage");

    list().setCurrentItem(&row(MacSettingsSection::conversion));
    EXPECT_EQ(built, 1);
    EXPECT_EQ(seenRoot, &root());
    EXPECT_EQ(window().currentPage(), conversionPage);
    EXPECT_TRUE(conversionPage->isVisible());

    list().setCurrentItem(&row(MacSettingsSection::overview));
    // The old page is deleted later, not during the switch; without this flush the QPointer would
    // still hold it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(conversionPage.isNull());
    list().setCurrentItem(&row(MacSettingsSection::conversion));
    EXPECT_EQ(built, 2); // its own state starts afresh
}

TEST_F(SettingsWindowTest, TheOnboardingSheetClosesOnlyThroughTheFlowsWaysOut)
{
    pages.setOnboarding([](const SettingsPageContext &context) {
        auto *later = new QPushButton(QStringLiteral("Set Up Later"));
        later->setObjectName(QStringLiteral("setUpLater"));
        // The click comes after the factory has returned, so the lambda keeps a reference to the
        // root itself and not to the context it was handed.
        QObject::connect(later, &QPushButton::clicked, [&root = context.root] { root.dismissOnboarding(); });
        return later;
    });
    // Not finished yet: presented once the window is on screen, where the
    // window manager has put it, and centred over it.
    fakes.suites.standardSuite()->seed(QuillvaneSettingsView::kOnboardingVersionKey, qint64(1));
    window().move(30, 20);
    window().show();
    // Showing the window alone does not present the sheet; that needs the event loop, which the
    // two waits below run.
    EXPECT_EQ(window().onboardingSheet(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    ASSERT_TRUE(spinUntil([this] { return window().onboardingSheet() != nullptr; }));
    QPointer<Sheet> sheet = window().onboardingSheet();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->size(), QSize(760 + 2, 600 + 2)); // the content and a hairline edge
    // Centred, kept on the screen, which is narrower than the window here.
    EXPECT_EQ(sheet->frameGeometry().center().y(), window().frameGeometry().center().y());
    EXPECT_TRUE(window().screen()->availableGeometry().contains(sheet->frameGeometry()));
    EXPECT_EQ(sheet->windowTitle(), u"Quillvane");
    EXPECT_TRUE(sheet->windowFlags().testFlag(Qt::FramelessWindowHint)) << "no title bar, so no close button";
    // Escape and close() are the usual ways to dismiss a dialog, and the sheet has to withstand
    // both.
    QTest::keyClick(sheet, Qt::Key_Escape);
    sheet->close();
    EXPECT_TRUE(sheet->isVisible());

    QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("setUpLater")), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull());
    // Setting up later counts as done: the stored version goes from 1 to 2, the value with which
    // the other tests get no sheet.
    EXPECT_EQ(root().onboardingVersion(), 2);
    // The tutorial button brings it back.
    root().reopenOnboarding();
    // Unlike the first time, the sheet is there at once, with no turn of the event loop in
    // between.
    EXPECT_NE(window().onboardingSheet(), nullptr);
}

// The start shows the window without waiting on the keychain: the root reads
// the own keys and the session in one batch (which the program reads ahead),
// and its appearance (which reads the settings again with the synchronised
// credentials) comes after the window's first frame.
TEST_F(SettingsWindowTest, TheFirstFrameWaitsOnNoKeychainReadBeyondTheOneOfTheStart)
{
    // Drops whatever the setup has called, so that the count below belongs to making the root.
    fakes.keychain.clearCalls();
    root();
    EXPECT_EQ(fakes.keychain.batchCount(), 1) << "the settings and the session are read in one batch";
    window();
    // Cleared again so that the checks below cover only the showing and what follows it.
    fakes.keychain.clearCalls();
    window().show();
    // Checked before the event loop runs, so it covers show() itself; the reload may come only
    // later.
    EXPECT_TRUE(fakes.keychain.calls().isEmpty());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    EXPECT_TRUE(spinUntil([this] { return fakes.keychain.asyncBatchCount() > 0; })) << "the appearance still reloads";
    EXPECT_EQ(fakes.keychain.batchCount(), 0) << "without a blocking read";
}

// Tab starts in the sidebar's list, which shows the focus on its current
// row, and goes on into the page: the version footer is no stop, though a
// screen reader still finds it by its name.
TEST_F(SettingsWindowTest, TheKeyboardStartsInTheSidebarListWhichShowsTheFocus)
{
    window().show();
    QList<QWidget *> stops;
    // The focus chain is a ring, so the walk ends on coming back to the window; 200 collected
    // stops end it too.
    for (QWidget *w = window().nextInFocusChain(); w != &window() && stops.size() < 200; w = w->nextInFocusChain()) {
        // Tests the one bit that Tab needs: a StrongFocus widget has it, a ClickFocus one does
        // not. isVisibleTo leaves out hidden parts of the window, such as the update screen.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&window()) && w->isEnabled())
            stops.append(w);
    }
    ASSERT_FALSE(stops.isEmpty());
    EXPECT_EQ(stops.first(), &list());
    VersionFooterButton *footer = window().sidebar()->footerButton();
    EXPECT_FALSE(stops.contains(footer));
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(footer);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->text(QAccessible::Name), u"Version 1.2 (34)"_qs);

    // The row painter draws the current row differently once the list has the keyboard.
    const auto paintRow = [this](QStyle::State state) {
        QImage image(220, 30, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels; without the fill two paintings could differ by
        // chance and the comparison would prove nothing.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.initFrom(&list());
        option.rect = image.rect();
        // Set after initFrom, which fills in the list's own state and would otherwise decide
        // whether the focus flag is there.
        option.state = state;
        list().itemDelegate()->paint(&painter, option, list().model()->index(0, 0));
        return image;
    };
    const QStyle::State selected = QStyle::State_Enabled | QStyle::State_Selected;
    // The two options differ in the focus flag alone, so a difference in the pixels can come only
    // from it.
    EXPECT_NE(paintRow(selected | QStyle::State_HasFocus), paintRow(selected));
}

TEST_F(SettingsWindowTest, TheUpdateButtonOpensThePolicysAddressOnceOrCannotBeClicked)
{
    struct Case {
        std::optional<QUrl> address;
        QList<QUrl> opened; // also whether the button can be clicked
    };
    const QUrl address(QStringLiteral("https://www.quillvane.invalid/download"));
    // An empty QUrl still fills the optional, so it is a separate case from nullopt; both must
    // leave the button disabled.
    for (const Case &c : {Case{address, {address}}, Case{std::nullopt, {}}, Case{QUrl(), {}} /* a policy's empty field */}) {
        // The fake opener is shared by the passes, so the address opened in the first would
        // otherwise still be there in the second.
        fakes.urlOpener.requested.clear();
        RequiredClientUpdateView view(TextPicker::fixed(false), fakes.urlOpener);
        view.setUpdateURL(c.address);
        view.show();
        auto *button = view.findChild<QPushButton *>(QStringLiteral("updateAppButton"));
        EXPECT_EQ(button->isEnabled(), !c.opened.isEmpty());
        // A disabled button ignores the click, so the list stays empty in the last two cases; in
        // the first it holds the address exactly once.
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(fakes.urlOpener.requested, c.opened);
        EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("updateRequiredMessage"))->text(),
                  u"This version no longer supports conversion. Update to continue.");
    }
}

TEST_F(SettingsWindowTest, TheUpdateScreenSpeaksTheStoredLanguageOrTheSystems)
{
    struct Case {
        const char *stored;
        QString preferred;
        QString title;
    };
    // The first two set the stored language against the system's, and the stored one wins. The
    // last two both store "system", so only the preferred list tells them apart, and French, which
    // is not offered, falls back to English.
    const Case cases[] = {
        {"simplifiedChinese", u"en-US"_qs, u"需要更新"_qs},
        {"english", u"zh-CN"_qs, u"Update Required"_qs},
        {"system", u"zh-Hans-CN"_qs, u"需要更新"_qs},
        {"system", u"fr-FR"_qs, u"Update Required"_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        fakes.preferredLanguages = {c.preferred};
        root().interfaceLanguageRaw().set(QString::fromLatin1(c.stored));
        // The view is made after both settings are in place, and its picker asks the root for the
        // language instead of being given a fixed one.
        RequiredClientUpdateView view(TextPicker([this] { return root().copy().isChinese(); }), fakes.urlOpener);
        EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("updateRequiredTitle"))->text(), c.title);
    }
}

} // namespace
} // namespace quill::test
