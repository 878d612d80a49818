// The flow as the settings window presents it: over the window's root, its
// ways out, the desktop's keyboard settings and the application's return.

#include "app/shell/kit/Sheet.h"
#include "app/shell/onboarding/widgets/MacOnboardingView.h"
#include "tests/app/shell/window/SettingsWindowFixture.h"

#include <QLabel>
#include <QPushButton>

namespace quill::test {
namespace {

// Runs the onboarding flow inside the real settings window, with the fixture's fakes standing in
// for the system around it. A test first seeds consent, the stored step and the input-method
// state, then calls presented() to show the window and get the view from its sheet. It works the
// flow through click() and checks what is left in the window, the root and the stored step.
class MacOnboardingSheetTest : public SettingsWindowFixture {
protected:
    void SetUp() override
    {
        SettingsWindowFixture::SetUp();
        pages.setOnboarding([](const SettingsPageContext &context) { return MacOnboardingView::make(context); });
    }
    // Shows the window, which presents the flow while its version is below 2.
    MacOnboardingView *presented()
    {
        showAndAppear();
        Sheet *sheet = window().onboardingSheet();
        return sheet ? sheet->findChild<MacOnboardingView *>() : nullptr;
    }
    // Finds the button by object name on every call. A missing button ends only this helper, not
    // the calling test, because ASSERT_NE returns from the function it stands in.
    void click(MacOnboardingView *view, const char *name)
    {
        auto *button = view->findChild<QPushButton *>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        button->click();
        QCoreApplication::processEvents();
        // With no event loop running, processEvents() leaves deleteLater() objects pending, so
        // they are deleted here. After a click that closes the sheet, `view` may dangle: check the
        // window and the root instead.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::optional<qint64> storedStep()
    {
        return fakes.suites.standardSuite()->integer(MacOnboardingFlow::kStepKey).toOptional();
    }
};

TEST_F(MacOnboardingSheetTest, FreshStartPresentsWelcomeAndSetUpLaterClosesForGood)
{
    MacOnboardingView *view = presented();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->page()->objectName(), u"onboardingWelcomePage"_qs);
    EXPECT_EQ(view->findChild<QLabel *>(u"onboardingStepCounter"_qs)->text(), u"Page 1 of 4"_qs);

    click(view, "onboardingPrimaryButton");
    // The stored step counts from 0, so 1 is "Page 2 of 4".
    EXPECT_EQ(storedStep(), 1);
    click(view, "onboardingLaterButton");
    EXPECT_EQ(window().onboardingSheet(), nullptr);
    // Version 2 without completion: the flow is not presented again, yet does not count as
    // finished.
    EXPECT_EQ(root().onboardingVersion(), 2);
    EXPECT_FALSE(root().didCompleteOnboarding());
    EXPECT_EQ(storedStep(), 0);
    EXPECT_EQ(root().selection().value(), MacSettingsSection::overview);
}

TEST_F(MacOnboardingSheetTest, KeyboardStepOpensTheDesktopsSettingsAndTheReturnMovesTheCardOn)
{
    fakes.writeInputMethodCopy(*fakes.locations.payload);
    fakes.writeInputMethodCopy(fakes.locations.installed);
    fakes.daemon.engines = QStringList{InputMethodNames::kEngineName};
    AIDataConsent::grant(fakes.settings());
    // Everything before the keyboard step is already met, which leaves the input source as the
    // card's next demand. Seeded before presented(), as the flow resumes from the stored step.
    fakes.suites.standardSuite()->seed(MacOnboardingFlow::kStepKey, qint64(1));
    MacOnboardingView *view = presented();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->flow().card().actionTitle, u"Enable in Settings"_qs);

    click(view, "statusCardAction");
    EXPECT_EQ(fakes.launcher.started, QStringList{u"gnome-control-center keyboard"_qs});

    // The user adds the input source there and comes back.
    fakes.inputSources.engines = QStringList{InputMethodNames::kEngineName};
    // Coming back takes both calls, away and then active; the engine list is changed before them
    // so that the return finds it.
    activation.setActive(false);
    activation.setActive(true);
    EXPECT_EQ(view->flow().card().title, u"Sign In to Quillvane"_qs);
}

TEST_F(MacOnboardingSheetTest, OpeningASectionClosesTheSheetAndKeepsTheFlowForTheNextStart)
{
    // A program that carries no input method: the card sends the user to its page.
    AIDataConsent::grant(fakes.settings());
    fakes.suites.standardSuite()->seed(MacOnboardingFlow::kStepKey, qint64(1));
    MacOnboardingView *view = presented();
    ASSERT_NE(view, nullptr);
    click(view, "statusCardAction");
    EXPECT_EQ(window().onboardingSheet(), nullptr);
    EXPECT_EQ(root().selection().value(), MacSettingsSection::inputMethod);
    // Still below 2, and the step stays 1, so the next start presents the flow again at page 2.
    EXPECT_EQ(root().onboardingVersion(), 0);
    EXPECT_EQ(storedStep(), 1);
}

} // namespace
} // namespace quill::test
