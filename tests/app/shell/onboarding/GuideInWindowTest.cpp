// The guide among the pages the program registers, in the real window: the
// own-key road it offers beside the sign-in, the overview's same offer, and
// where Set Up Later leaves the user.

#include "app/account/AccountCreditsSettingsView.h"
#include "app/program/SettingsPages.h"
#include "app/shell/kit/Sheet.h"
#include "app/shell/onboarding/widgets/MacOnboardingView.h"
#include "tests/app/shell/window/SettingsWindowFixture.h"
#include "tests/support/http/LoopbackAIService.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace quill::test {
namespace {

class GuideInWindowTest : public SettingsWindowFixture {
protected:
    void SetUp() override
    {
        SettingsWindowFixture::SetUp();
        pages = settingsPages();
    }
    void TearDown() override
    {
        spinUntil([this] { return !root().accountStore().isBusy(); });
        SettingsWindowFixture::TearDown();
    }
    MacOnboardingView *guide()
    {
        Sheet *sheet = window().onboardingSheet();
        return sheet ? sheet->findChild<MacOnboardingView *>() : nullptr;
    }
    // Clicks the visible, enabled button of that name under `parent`, as the pointer would.
    static void click(QWidget *parent, const QString &name)
    {
        ASSERT_NE(parent, nullptr) << name.toStdString();
        auto *button = parent->findChild<QPushButton *>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Everything set up but the AI service: the guide opens on the account step.
    void upToTheAccountStep()
    {
        AIDataConsent::grant(fakes.settings());
        fakes.installEnabledInputMethod();
        fakes.suites.standardSuite()->seed(MacOnboardingFlow::kStepKey, qint64(1));
    }

    LoopbackAIService ai{LoopbackHttpServer::Scheme::http};
};

// The account step offers the own key beside Sign In: it leads to the own-key
// fields on Account & Credits, and the guide comes back, ready to go on, once
// the connection check there passes.
TEST_F(GuideInWindowTest, TheAccountStepsOwnKeyRoadLeadsBackToTheGuide)
{
    upToTheAccountStep();
    ASSERT_TRUE(showAndAppear());
    ASSERT_TRUE(spinUntil([this] { return root().accountStore().hasCompletedBootstrap(); }));
    ASSERT_NE(guide(), nullptr);
    auto *alternative = guide()->findChild<QPushButton *>(u"statusCardAlternative"_qs);
    ASSERT_NE(alternative, nullptr);
    EXPECT_EQ(alternative->text(), u"Use your own API key instead"_qs);
    EXPECT_EQ(guide()->findChild<QPushButton *>(u"statusCardAction"_qs)->text(), u"Sign In"_qs);

    click(guide(), u"statusCardAlternative"_qs);
    EXPECT_EQ(window().onboardingSheet(), nullptr);
    EXPECT_EQ(root().selection().value(), MacSettingsSection::account);
    auto *page = dynamic_cast<AccountCreditsSettingsView *>(window().currentPage());
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->findChild<QLineEdit *>(u"apiKeyField"_qs), nullptr) << "the own-key fields";

    click(page, u"providerRow"_qs);
    ASSERT_NE(page->sheet(), nullptr);
    click(page->sheet(), u"provider-openAICompatible"_qs);
    const std::pair<QString, QString> typed[] = {{u"baseURLField"_qs, ai.baseURL(u"/v1"_qs)},
                                                 {u"apiKeyField"_qs, u"sk-own"_qs},
                                                 {u"modelField"_qs, u"m1"_qs}};
    for (const auto &[name, text] : typed) {
        auto *field = page->findChild<QLineEdit *>(name);
        ASSERT_NE(field, nullptr) << name.toStdString();
        QTest::mouseClick(field, Qt::LeftButton);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
        settle();
    }
    EXPECT_EQ(window().onboardingSheet(), nullptr) << "nothing checked yet";
    click(page, u"checkConnectionButton"_qs);
    ASSERT_TRUE(spinUntil([this] { return window().onboardingSheet() != nullptr; }));
    settle();
    ASSERT_NE(guide(), nullptr);
    EXPECT_EQ(guide()->page()->objectName(), u"onboardingSetupPage"_qs);
    EXPECT_TRUE(guide()->flow().situation().isReady());
    auto *primary = guide()->findChild<QPushButton *>(u"onboardingPrimaryButton"_qs);
    EXPECT_TRUE(primary->isEnabled());
    click(guide(), u"onboardingPrimaryButton"_qs);
    EXPECT_EQ(guide()->page()->objectName(), u"onboardingShortcutsPage"_qs);
}

// The overview's setup card offers the own key beside Sign In too, out of
// use while a sign-in runs, as the guide's and the account page's are.
TEST_F(GuideInWindowTest, TheOverviewOffersTheOwnKeyBesideSignIn)
{
    upToTheAccountStep();
    fakes.suites.standardSuite()->seed(QuillvaneSettingsView::kOnboardingVersionKey, QuillvaneSettingsView::kOnboardingDoneVersion);
    // The user turns the sign-in down in the browser, at the first poll.
    LoopbackControlPlane::DeviceCodePlan plan;
    plan.pendingPolls = 0;
    plan.outcome = LoopbackControlPlane::DeviceOutcome::deny;
    controlPlane.setDeviceCodePlan(plan);
    ASSERT_TRUE(showAndAppear());
    ASSERT_TRUE(spinUntil([this] { return root().accountStore().hasCompletedBootstrap(); }));
    settle();
    // The card is drawn anew as the sign-in goes: as it is now.
    const auto card = [this] { return window().currentPage()->findChild<QWidget *>(u"situationCard"_qs); };
    const auto button = [&card](QStringView name) {
        return card() ? card()->findChild<QPushButton *>(name.toString()) : nullptr;
    };
    // Each button's text and whether it can be pressed, as the card shows them now.
    const auto shown = [&button](QStringView name) -> std::optional<std::pair<QString, bool>> {
        const QPushButton *shownButton = button(name);
        return shownButton ? std::optional(std::pair(shownButton->text(), shownButton->isEnabled())) : std::nullopt;
    };
    const auto ownKeyEnabled = [&shown]() -> std::optional<bool> {
        const auto ownKey = shown(u"situationAlternative");
        return ownKey ? std::optional(ownKey->second) : std::nullopt;
    };
    ASSERT_NE(card(), nullptr);
    EXPECT_EQ(shown(u"situationAction"), std::pair(u"Sign In"_qs, true));
    EXPECT_EQ(ownKeyEnabled(), true);
    click(card(), u"situationAction"_qs);
    // Waiting for the browser, the poll sleeps its interval in virtual time:
    // the sign-in runs until the clock moves. Neither button can start another.
    EXPECT_TRUE(spinUntil([&] {
        return root().accountStore().operation() == QuillvaneAccountOperation::signingIn && ownKeyEnabled() == false &&
               shown(u"situationAction") == std::pair(u"Waiting for browser confirmation…"_qs, false);
    })) << "Sign In or the own key offered while the sign-in runs";
    fakes.clock.advance(std::chrono::seconds(plan.interval));
    ASSERT_TRUE(spinUntil([&] {
        return !root().accountStore().isBusy() && ownKeyEnabled() == true &&
               shown(u"situationAction") == std::pair(u"Sign In"_qs, true);
    })) << "Sign In and the own key back once the sign-in ended";
    click(card(), u"situationAlternative"_qs);
    EXPECT_EQ(root().settings().value().serviceMode, ServiceMode::customKey);
    EXPECT_EQ(root().selection().value(), MacSettingsSection::account);
    EXPECT_NE(window().currentPage()->findChild<QLineEdit *>(u"apiKeyField"_qs), nullptr);
}

// While the guide's sign-in waits for the browser, a press of its waiting
// button says what it waits for and how to go on; how the sign-in ended is
// then said alone, as the window's notification, not as one of the guide,
// which a screen reader reads after the whole of the guide's text.
TEST_F(GuideInWindowTest, TheWaitingSignInSaysWhatItWaitsForAndHowItEndedAlone)
{
    upToTheAccountStep();
    // The user turns the sign-in down in the browser, at the first poll.
    LoopbackControlPlane::DeviceCodePlan plan;
    plan.pendingPolls = 0;
    plan.outcome = LoopbackControlPlane::DeviceOutcome::deny;
    controlPlane.setDeviceCodePlan(plan);
    ASSERT_TRUE(showAndAppear());
    ASSERT_TRUE(spinUntil([this] { return root().accountStore().hasCompletedBootstrap(); }));
    ASSERT_NE(guide(), nullptr);
    // What the window said last on its own, if anything.
    const auto told = [this] {
        auto *label = window().findChild<QLabel *>(u"windowAnnouncement"_qs, Qt::FindDirectChildrenOnly);
        QAccessibleInterface *face = label && label->isVisible() ? QAccessible::queryAccessibleInterface(label) : nullptr;
        return face && face->role() == QAccessible::Notification ? label->text() : QString();
    };
    click(guide(), u"statusCardAction"_qs);
    ASSERT_TRUE(spinUntil([this] {
        return root().accountStore().operation() == QuillvaneAccountOperation::signingIn
               && root().accountStore().deviceSignInCode().has_value();
    }));
    settle();
    auto *waiting = guide()->findChild<QPushButton *>(u"statusCardAction"_qs);
    ASSERT_NE(waiting, nullptr);
    waiting->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(waiting, Qt::Key_Space);
    const QString code = *root().accountStore().deviceSignInCode();
    EXPECT_EQ(told(), u"Waiting for you to confirm code %1 in the browser page Sign In opened; the sign-in then "
                      u"finishes here by itself. If that page is closed, the sign-in ends once the code expires; "
                      u"then press Sign In again or use your own API key."_qs.arg(code));
    EXPECT_EQ(root().accountStore().operation(), QuillvaneAccountOperation::signingIn) << "nothing else started";

    fakes.clock.advance(std::chrono::seconds(plan.interval));
    ASSERT_TRUE(spinUntil([this] { return !root().accountStore().isBusy(); }));
    settle();
    const QString denied = u"The sign-in request was denied."_qs;
    EXPECT_EQ(told(), denied);
    auto *note = guide()->findChild<QLabel *>(u"statusCardNote"_qs);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), denied);
    EXPECT_NE(QAccessible::queryAccessibleInterface(note)->role(), QAccessible::Notification)
        << "told again after the guide's text";
}

// Set Up Later leaves the window on the page the guide was opened from: the
// overview at the start, the input-method page after its tutorial button.
TEST_F(GuideInWindowTest, SetUpLaterLeavesTheUserWhereTheGuideWasOpened)
{
    ASSERT_TRUE(showAndAppear());
    ASSERT_NE(guide(), nullptr);
    click(guide(), u"onboardingLaterButton"_qs);
    EXPECT_EQ(window().onboardingSheet(), nullptr);
    EXPECT_EQ(root().selection().value(), MacSettingsSection::overview);

    root().selection().set(MacSettingsSection::inputMethod);
    click(window().currentPage(), u"openTutorialButton"_qs);
    ASSERT_NE(guide(), nullptr);
    click(guide(), u"onboardingLaterButton"_qs);
    EXPECT_EQ(window().onboardingSheet(), nullptr);
    EXPECT_EQ(root().selection().value(), MacSettingsSection::inputMethod);
    EXPECT_NE(window().currentPage()->findChild<QPushButton *>(u"openTutorialButton"_qs), nullptr);
}

} // namespace
} // namespace quill::test
