// The first-run flow as the user walks it: steps, gating on the setup
// situation, the stored step across presentations, the card's actions, the
// shortcut rule, the practice and the analytics the flow records.

#include "tests/app/shell/onboarding/OnboardingFixture.h"

#include <QSignalSpy>

namespace quill::test {
namespace {

using Step = SetupSituation::Step;
using Fault = SetupSituation::Fault;
using State = InputMethodInstallationState;

// GoogleTest builds a new fixture object for each test, so the members set below, such as chinese,
// daemon or keyboardSettings, do not carry over from one test to the next. Within a test they do,
// also across several calls of present().
class MacOnboardingFlowTest : public OnboardingFixture {};

TEST_F(MacOnboardingFlowTest, FreshStartOpensOnWelcomeAndSetupWaitsUntilTheMachineIsReady)
{
    // Nothing has been granted, installed or signed in at this point. The welcome step can still
    // be left, because the gate stands on the setup step.
    MacOnboardingFlow &flow = present();
    flow.appear();
    EXPECT_EQ(flow.step(), MacOnboardingStep::welcome);
    EXPECT_EQ(flow.stepCounter(), u"Page 1 of 4"_qs);
    EXPECT_FALSE(flow.showsBack());
    EXPECT_EQ(flow.primaryButtonTitle(), u"Start Setup"_qs);
    EXPECT_TRUE(flow.canAdvance());

    flow.advance();
    // The step is stored as soon as the press moves on, which is what lets a later presentation
    // resume. Stored values run 0 welcome, 1 setup, 2 shortcut, 3 practice.
    EXPECT_EQ(storedStep(), 1);
    EXPECT_EQ(flow.stepCounter(), u"Page 2 of 4"_qs);
    EXPECT_TRUE(flow.showsBack());
    EXPECT_EQ(flow.primaryButtonTitle(), u"Continue"_qs);
    EXPECT_FALSE(flow.canAdvance());

    // The user installs and enables the input method elsewhere and comes
    // back: the activation's refresh alone makes the step passable.
    grantConsent();
    installEnabled();
    useOwnKey();
    // The spy is attached after the three changes above, so a signal they caused is not counted
    // and the count below belongs to the activation.
    QSignalSpy changed(&flow, &MacOnboardingFlow::changed);
    // The machine is ready by now, but the flow still answers from the last situation it was told
    // of. Without this check the test could not tell that the activation made the difference.
    EXPECT_FALSE(flow.canAdvance());
    flow.applicationBecameActive();
    EXPECT_TRUE(flow.canAdvance());
    EXPECT_GT(changed.count(), 0);

    flow.advance();
    EXPECT_EQ(flow.step(), MacOnboardingStep::shortcut);
    // Going back moves one step, to setup, even though setup has nothing left to do; a ready
    // situation does not make the flow skip it.
    flow.goBack();
    EXPECT_EQ(flow.step(), MacOnboardingStep::setup);
}

TEST_F(MacOnboardingFlowTest, LeavesShortcutsAndPracticeForSetupOnceTheSituationIsNoLongerReady)
{
    // These are the two steps past setup, and both need a ready situation.
    for (const qint64 step : {2, 3}) {
        SCOPED_TRACE(step);
        // This has to be inside the loop: the first round ends with the input source removed, and
        // the second must start ready again.
        makeReady();
        setStoredStep(step);
        MacOnboardingFlow &flow = present();
        flow.appear();
        // While the situation is ready, appearing leaves the stored step alone. That makes the
        // later move to 1 the effect of the removal.
        EXPECT_EQ(storedStep(), step);

        // The input source was removed in the desktop's settings.
        sources.engines = QStringList();
        flow.applicationBecameActive();
        EXPECT_EQ(storedStep(), 1);
    }

    // A flow presented while not ready starts on setup, not where it stopped.
    setStoredStep(3);
    present().appear();
    EXPECT_EQ(storedStep(), 1);

    // Welcome stays where it is.
    setStoredStep(0);
    present().appear();
    EXPECT_EQ(storedStep(), 0);
}

TEST_F(MacOnboardingFlowTest, UnknownStoredStepActsAsWelcomeUntilTheFirstPress)
{
    // The values lie on both sides of the valid range 0 to 3, with 4 and -1 just outside it.
    for (const qint64 stored : {7, -1, 4}) {
        SCOPED_TRACE(stored);
        setStoredStep(stored);
        MacOnboardingFlow &flow = present();
        flow.appear();
        EXPECT_EQ(flow.step(), MacOnboardingStep::welcome);
        EXPECT_EQ(flow.stepCounter(), u"Page 1 of 4"_qs);
        EXPECT_FALSE(flow.showsBack());
        EXPECT_EQ(flow.primaryButtonTitle(), u"Start Setup"_qs);
        EXPECT_TRUE(flow.canAdvance());
        // Going back from an unknown step writes nothing: a stored 7 stays 7 and is not tidied to
        // 0. The press on the main button is what replaces it, and it counts from welcome, so the
        // result is 1 and not 8.
        flow.goBack();
        EXPECT_EQ(storedStep(), stored);
        flow.advance();
        EXPECT_EQ(storedStep(), 1);
    }
}

TEST_F(MacOnboardingFlowTest, SetUpLaterRecordsDeferredStoresWelcomeAndLeaves)
{
    makeReady();
    setAnalyticsConsent(true);
    setStoredStep(2);
    MacOnboardingFlow &flow = present();
    flow.appear();
    // Appearing has already recorded its own events. Dropping them leaves the list below with what
    // setUpLater records.
    analyticsClient.clearCalls();

    flow.setUpLater();
    EXPECT_EQ(capturedEvents(), QStringList{u"onboarding_finished completion_outcome=deferred"_qs});
    // Welcome is stored although the user left from the shortcut step, so deferring gives up the
    // place reached. Compare a closed program, which resumes where it stopped.
    EXPECT_EQ(storedStep(), 0);
    // The flow reports leaving and finishing separately, and deferring must count as the first
    // alone.
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(completed, 0);

    EXPECT_EQ(present().step(), MacOnboardingStep::welcome);
}

TEST_F(MacOnboardingFlowTest, RelaunchResumesOnTheStoredStepWithTheStateOfANewPresentation)
{
    makeReady();
    setStoredStep(3);
    present().appear();
    // A practice is completed before closing, so that the new presentation has something it could
    // wrongly keep.
    flow().setPracticeText(u"你好"_qs);
    EXPECT_TRUE(flow().practiceSucceeded());
    // This ends the presentation without setUpLater or a finish, so the stored step stays 3.
    closeFlow();

    MacOnboardingFlow &again = present();
    again.appear();
    EXPECT_EQ(again.step(), MacOnboardingStep::practice);
    // The step comes from storage, but the practice text and its success belong to one
    // presentation. The text is back to "ni hao", which has no character beyond ASCII, so the
    // finish is closed again even though the machine is ready.
    EXPECT_EQ(again.practiceText(), u"ni hao"_qs);
    EXPECT_FALSE(again.practiceSucceeded());
    EXPECT_FALSE(again.canAdvance());
}

TEST_F(MacOnboardingFlowTest, EachEntryIntoThePracticeStartsFromItsRomanisedText)
{
    makeReady();
    setStoredStep(3);
    MacOnboardingFlow &flow = present();
    flow.appear();
    flow.setPracticeText(u"你好"_qs);
    // The success is asserted first; otherwise the closed button at the end would prove nothing
    // about the reset.
    ASSERT_TRUE(flow.canAdvance());

    // Stepping back to the shortcuts and forward again is a new entry into the practice within the
    // same presentation, and it resets the text just as a relaunch does.
    flow.goBack();
    flow.advance();
    EXPECT_EQ(flow.step(), MacOnboardingStep::practice);
    EXPECT_EQ(flow.practiceText(), u"ni hao"_qs);
    EXPECT_FALSE(flow.practiceSucceeded());
    EXPECT_FALSE(flow.canAdvance()) << "nothing practised on this entry yet";
}

TEST_F(MacOnboardingFlowTest, FinishingNeedsReadyAndAPracticeThenStoresWelcomeAndCompletes)
{
    makeReady();
    setAnalyticsConsent(true);
    setStoredStep(3);
    MacOnboardingFlow &flow = present();
    flow.appear();
    EXPECT_EQ(flow.primaryButtonTitle(), u"Finish Setup"_qs);
    // The situation is ready here, so what still holds the button back is the missing practice.
    EXPECT_FALSE(flow.canAdvance());
    // The romanised start may stay in the field: converted text after it is enough.
    flow.setPracticeText(u"ni hao 你好"_qs);
    EXPECT_TRUE(flow.canAdvance());
    analyticsClient.clearCalls();

    flow.advance();
    // The finish stores welcome, so a later presentation starts from the beginning and not on the
    // practice.
    EXPECT_EQ(storedStep(), 0);
    EXPECT_EQ(completed, 1);
    // No view of the welcome step the finish stored.
    EXPECT_EQ(capturedEvents(), QStringList{u"onboarding_finished completion_outcome=completed"_qs});
}

TEST_F(MacOnboardingFlowTest, PracticePressWithoutReadySituationGoesBackToSetup)
{
    setStoredStep(3);
    // appear() is left out on purpose of the case: it would move the flow to setup by itself, and
    // the press has to be checked on the practice step with a situation that is not ready.
    MacOnboardingFlow &flow = present();
    flow.advance();
    // The press neither finishes nor stays put. It leads to setup, where the user can see what is
    // missing.
    EXPECT_EQ(storedStep(), 1);
    EXPECT_EQ(completed, 0);
}

TEST_F(MacOnboardingFlowTest, AnalyticsFollowTheConsentToggleInOrder)
{
    makeReady();
    MacOnboardingFlow &flow = present();
    // Analytics consent is still off, so the two views that happen here are dropped. They are not
    // sent later either: the list after the toggle starts fresh with the current step.
    flow.appear();
    flow.advance();
    EXPECT_TRUE(capturedEvents().isEmpty());

    // Turned on from the welcome page (here on setup): stored first, then the
    // view of the current step, then the ready situation.
    flow.goBack();
    flow.setAnalyticsConsentGranted(true);
    EXPECT_TRUE(analytics.isConsentGranted());
    EXPECT_EQ(capturedEvents(), (QStringList{u"onboarding_started"_qs, u"onboarding_step_viewed onboarding_step=welcome"_qs,
                                             u"setup_ready"_qs}));

    // With consent on, the two presses add the views of setup and shortcut. Switching consent off
    // and on again adds a second view of shortcut, but no second onboarding_started or
    // setup_ready, since those were already recorded in this presentation.
    flow.advance();
    flow.advance();
    flow.setAnalyticsConsentGranted(false);
    flow.setAnalyticsConsentGranted(true);
    // The first three events were checked above, so mid(3) looks at what came after them: setup,
    // shortcut, and shortcut again.
    EXPECT_EQ(capturedEvents().mid(3),
              (QStringList{u"onboarding_step_viewed onboarding_step=setup"_qs, u"onboarding_step_viewed onboarding_step=shortcut"_qs,
                           u"onboarding_step_viewed onboarding_step=shortcut"_qs}));

    // A new presentation starts its own funnel.
    analyticsClient.clearCalls();
    // The stored step is still 2, so the new presentation views shortcut first, and it records the
    // start and the ready situation once more.
    present().appear();
    EXPECT_EQ(capturedEvents(), (QStringList{u"onboarding_started"_qs, u"onboarding_step_viewed onboarding_step=shortcut"_qs,
                                             u"setup_ready"_qs}));
}

// A card at rest: nothing under way and no note under its button.
MacOnboardingCard restingCard(QString systemImage, QString title, QString detail, std::optional<QString> actionTitle,
                              MacOnboardingCard::Tint tint = MacOnboardingCard::Tint::none)
{
    // Fields not set here keep their defaults. A case that expects an alternative button, the IBus
    // start command or a button description adds it to the returned card.
    MacOnboardingCard card;
    card.systemImage = std::move(systemImage);
    card.title = std::move(title);
    card.detail = std::move(detail);
    card.actionTitle = std::move(actionTitle);
    card.tint = tint;
    return card;
}

TEST_F(MacOnboardingFlowTest, SetupCardPerSituation)
{
    MacOnboardingFlow &flow = present();
    struct Case {
        const char *name;
        std::function<void()> arrange;
        MacOnboardingCard card;
    };
    // The cases build on each other and their order matters: an arrange step changes just what the
    // next situation needs and relies on the steps before it. The sign-in case, for example,
    // installs the input method but counts on the consent granted one case earlier.
    const QList<Case> cases{
        {"consent missing", [] {},
         restingCard(u"hand.raised.fill"_qs, u"Allow AI Text Processing"_qs,
                     u"Convert sends the current paragraph; Polish and Explain send selected text."_qs, u"Allow"_qs)},
        {"not installed", [this] { grantConsent(); },
         restingCard(u"keyboard.fill"_qs, u"Install and Enable the Input Method"_qs,
                     u"Install the input method, then add Quillvane under Settings › Keyboard › Input Sources."_qs,
                     u"Install Input Method"_qs)},
        {"not signed in, the own key offered beside", [this] { installEnabled(); },
         [] {
             // The card is built in a lambda called on the spot, because restingCard has no
             // parameter for the alternative button that this situation adds.
             MacOnboardingCard card = restingCard(u"person.crop.circle"_qs, u"Sign In to Quillvane"_qs,
                                                  u"Sign in to obtain account access on this computer."_qs, u"Sign In"_qs);
             card.alternativeTitle = u"Use your own API key instead"_qs;
             return card;
         }()},
        {"out of credits",
         [this] {
             // The session moves the setup past the sign-in, and the empty wallet then stops it at
             // the credits.
             accountStore().setSessionEmail(u"ada@example.test"_qs);
             accountStore().setWallet(QuillvaneWalletSummary{.balanceCredits = 0, .walletStatus = QuillvaneWalletStatus::empty});
         },
         restingCard(u"exclamationmark.triangle.fill"_qs, u"Out of Credits"_qs, u"Add credits before continuing setup."_qs,
                     u"Open Account & Credits"_qs, MacOnboardingCard::Tint::red)},
        {"own key entered, not checked yet",
         [this] {
             // Changing to an own key leaves the account behind, so the empty wallet no longer
             // matters. The key alone, without the service URL and model, does not complete the
             // connection.
             settings.update([](AISettings &ai) {
                 ai.serviceMode = ServiceMode::customKey;
                 ai.apiKey = u"sk-own-key"_qs;
             });
         },
         restingCard(u"key.horizontal.fill"_qs, u"Connect Your API Key"_qs,
                     u"Enter the service URL, model, and API key, then test the connection."_qs,
                     u"Open Connection Settings"_qs)},
        // Everything entered and checked: the keyring is what is missing.
        {"own key checked, the keyring refused it",
         [this] {
             settings.update([](AISettings &ai) {
                 ai.baseURL = u"https://api.example.test/v1"_qs;
                 ai.model = u"mini"_qs;
             });
             // The settings are passed after the update above, so the refusal is reported for the
             // very values now in use.
             system().setKeyNotStored(settings.value());
         },
         restingCard(u"key.horizontal.fill"_qs, u"Connect Your API Key"_qs,
                     u"The connection works, but the API key could not be saved in the keyring. Unlock the keyring, or "
                     u"create a default keyring if there is none, then press Check Connection again."_qs,
                     u"Check Connection"_qs)},
        {"ready on an own key once its check passed", [this] { useOwnKey(); },
         restingCard(u"checkmark.circle.fill"_qs, u"Required setup is complete"_qs,
                     u"The input method and AI service are ready."_qs, std::nullopt, MacOnboardingCard::Tint::green)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One flow serves the whole table. The refresh has to follow the arranging, so that the
        // card is read from the new state of the machine.
        c.arrange();
        system().refresh();
        EXPECT_EQ(flow.card(), c.card);
    }
}

TEST_F(MacOnboardingFlowTest, CardActionsGrantOpenInstallOrLeaveForTheRightSection)
{
    MacOnboardingFlow &flow = present();
    // Consent is stored and shown at once; the card moves on by itself.
    flow.performCardAction();
    EXPECT_TRUE(AIDataConsent::isGranted(settingsContext()));
    EXPECT_TRUE(system().consentGranted());
    // No refresh is called between the press and this check: granting alone moves the setup on to
    // the keyboard step.
    EXPECT_EQ(flow.situation(), SetupSituation::setup(Step::keyboard));

    // Installed but not offered by the desktop: its keyboard settings open.
    installEnabled(false);
    system().refresh();
    EXPECT_EQ(flow.card().actionTitle, u"Enable in Settings"_qs);
    flow.performCardAction();
    EXPECT_EQ(keyboardSettingsOpened, 1);

    // Three steps and two faults lead to the account section, which gives the five entries
    // compared below. The fullAccessOff fault opens the keyboard settings instead, raising that
    // count from 1 to 2 and adding no section.
    for (const Step step : {Step::credits, Step::service, Step::connection})
        flow.performStepAction(step);
    for (const Fault fault : {Fault::balanceExhausted, Fault::connectionFailed})
        flow.performFaultAction(fault);
    flow.performFaultAction(Fault::fullAccessOff);
    EXPECT_EQ(openedSections, QList<MacSettingsSection>(5, MacSettingsSection::account));
    EXPECT_EQ(keyboardSettingsOpened, 2);

    // An update is opened only where the policy names one.
    flow.performFaultAction(Fault::updateRequired);
    EXPECT_TRUE(urlOpener.opened.isEmpty());
    QuillvaneClientPolicy updateRequired;
    updateRequired.status = QuillvaneClientPolicyStatus::updateRequired;
    updateRequired.updateURL = QUrl(u"https://quillvane.test/download"_qs);
    accountStore().setPolicy(updateRequired);
    // The input source is still not enabled, yet the card now shows the update: a required update
    // goes before the setup steps.
    EXPECT_EQ(flow.card().title, u"Update Required"_qs);
    flow.performCardAction();
    EXPECT_EQ(urlOpener.opened, QList<QUrl>{QUrl(u"https://quillvane.test/download"_qs)});
}

// The card's Sign In shows at once that the sign-in runs, then how it ended
// in the interface language; the message goes with the step it belongs to.
TEST_F(MacOnboardingFlowTest, SignInFromTheCardShowsItsProgressAtOnceAndThenHowItEnded)
{
    chinese = true;
    grantConsent();
    installEnabled();
    system().refresh();
    MacOnboardingFlow &flow = present();
    ASSERT_EQ(flow.card().title, u"登录 Quillvane"_qs);

    QStringList whileRunning;
    // The observer is the connection's context object. It is declared after whileRunning and so
    // destroyed before it, which ends the connection while the list the lambda writes to still
    // exists.
    QObject observer;
    QObject::connect(&flow, &MacOnboardingFlow::changed, &observer, [&] {
        const MacOnboardingCard card = flow.card();
        // The card is sampled at each change signal, since the busy state is over by the time
        // performCardAction returns. The two suffixes would show up in the text if a button could
        // be pressed during the sign-in.
        if (card.busy)
            whileRunning.append(card.actionTitle.value_or(QString()) +
                                (flow.isCardActionEnabled() ? QStringLiteral(" enabled") : QString()) +
                                (flow.isCardAlternativeEnabled() ? QStringLiteral(" own key") : QString()));
    });
    // The failure is queued before the press, because the whole sign-in runs and ends within
    // performCardAction here.
    transport.enqueueError(HttpError{HttpErrorKind::cannotConnect, QStringLiteral("resolve failed")});
    flow.performCardAction();
    // An ASSERT is needed, since first() on an empty list is undefined.
    ASSERT_FALSE(whileRunning.isEmpty());
    // The bare title, without either suffix, means that both the sign-in button and the own-key
    // button were disabled.
    EXPECT_EQ(whileRunning.first(), u"正在打开登录…"_qs) << "disabled, with its progress, as soon as it starts";

    MacOnboardingCard ended = flow.card();
    EXPECT_FALSE(ended.busy);
    EXPECT_EQ(ended.actionTitle, u"登录"_qs);
    EXPECT_EQ(ended.note, u"无法连接到 Quillvane 服务。"_qs) << "what failed, blaming no network";
    EXPECT_TRUE(ended.noteIsError);
    EXPECT_TRUE(flow.isCardActionEnabled());
    EXPECT_EQ(ended.alternativeTitle, u"改用自带 API Key"_qs);
    EXPECT_TRUE(flow.isCardAlternativeEnabled());

    // An own key ends the account step; coming back to it, the old message is gone.
    useOwnKey();
    EXPECT_EQ(flow.card().note, std::nullopt);
    settings.update([](AISettings &ai) { ai.serviceMode = ServiceMode::quillCard; });
    ASSERT_EQ(flow.card().title, u"登录 Quillvane"_qs);
    EXPECT_EQ(flow.card().note, std::nullopt);
}

TEST_F(MacOnboardingFlowTest, KeyboardStepOpensTheInputMethodSectionWhenTheProgramCarriesNoInputMethod)
{
    grantConsent();
    // Removing the payload leaves nothing to install from, so the keyboard step cannot offer an
    // install and leads to the section of the settings about the input method.
    QDir(*locations().payload).removeRecursively();
    MacOnboardingFlow &flow = present();
    system().refresh();
    EXPECT_EQ(system().installation(), State::sourceUnavailable());
    EXPECT_EQ(flow.card().actionTitle, u"Open Input Method Settings"_qs);
    flow.performCardAction();
    EXPECT_EQ(openedSections, QList<MacSettingsSection>{MacSettingsSection::inputMethod});
    EXPECT_EQ(keyboardSettingsOpened, 0);
}

// Outside GNOME the step names what IBus Preferences shows; with the files
// intact while IBus does not run, it says so and starts IBus, installing
// nothing.
TEST_F(MacOnboardingFlowTest, KeyboardStepNamesIbusPreferencesElsewhereAndStartsIbusWhereItDoesNotRun)
{
    // The place is set before the flow is presented, so the first card already has the wording for
    // IBus.
    keyboardSettings = KeyboardSettingsPlace::ibusPreferences;
    grantConsent();
    MacOnboardingFlow &flow = present();
    system().refresh();
    EXPECT_EQ(flow.card().detail, u"Install the input method, then in IBus Preferences choose Input Method › Add and "
                                  u"pick Quillvane under Other."_qs);
    installEnabled(false);
    system().refresh();
    EXPECT_EQ(flow.card().actionTitle, u"Add in IBus Preferences"_qs);
    flow.performCardAction();
    EXPECT_EQ(keyboardSettingsOpened, 1);

    // The card offers the command too, as the pages do.
    daemon.engines.reset();
    system().refresh();
    MacOnboardingCard notRunning = restingCard(u"keyboard.fill"_qs, u"IBus Is Not Running"_qs,
                                               u"Quillvane is installed, but IBus is not running, so no application can "
                                               u"reach it. Start IBus to go on."_qs,
                                               u"Start IBus"_qs);
    // Two fields go beyond a resting card: the command the user can run by hand, and a description
    // that joins title and detail for the button.
    notRunning.showsIbusStartCommand = true;
    // The keyboard may land on the button as the card changes: it carries why.
    notRunning.actionDescription = u"IBus Is Not Running. Quillvane is installed, but IBus is not running, so no "
                                   u"application can reach it. Start IBus to go on."_qs;
    EXPECT_EQ(flow.card(), notRunning);
    flow.performCardAction();
    EXPECT_EQ(ibusStarts, 1);
    // The installed files are good, so starting IBus must not begin an install: none is under way,
    // and the daemon was asked to do nothing.
    EXPECT_FALSE(system().isInstalling());
    EXPECT_TRUE(daemon.calls.isEmpty());
    // The language is switched under the same flow, and the next card() already answers in
    // Chinese, so the texts are not fixed when the flow is presented.
    chinese = true;
    EXPECT_EQ(flow.card().title, u"IBus 没有运行"_qs);
    EXPECT_EQ(flow.card().actionTitle, u"启动 IBus"_qs);
    EXPECT_TRUE(flow.card().actionDescription.value_or(QString()).startsWith(u"IBus 没有运行。"_qs));
}

TEST_F(MacOnboardingFlowTest, InstallButtonStaysDisabledWhileAnInstallRunsAndStartsOnlyOne)
{
    grantConsent();
    // The delay keeps the install under way after the press returns; otherwise there would be no
    // running state to check.
    daemon.checksUntilListed = 8; // the registration takes two seconds to appear
    MacOnboardingFlow &flow = present();
    system().refresh();
    EXPECT_TRUE(flow.isCardActionEnabled());

    flow.performCardAction();
    ASSERT_TRUE(system().isInstalling());
    EXPECT_FALSE(flow.isCardActionEnabled());
    // The calls made so far are kept, so that the second press can be shown to add none.
    const QStringList calls = daemon.calls;
    flow.performCardAction();
    EXPECT_EQ(daemon.calls, calls);

    // Once the install has ended, the button works again, now for the next thing the card offers.
    finishInstall();
    EXPECT_TRUE(system().installation().is<State::Installed>());
    EXPECT_TRUE(flow.isCardActionEnabled());
}

TEST_F(MacOnboardingFlowTest, ConvertShortcutsKeepOneTriggerOn)
{
    using Shortcut = MacOnboardingFlow::ConvertShortcut;
    // A row gives the stored switches, the one that is flipped, and both switches afterwards. With
    // the Caps key converting, turning off the last trigger turns the other on: Caps on and Return
    // off, flipping Caps off, gives Caps off and Return on. Where the Caps key does not convert,
    // Caps Lock cannot stand in, so Return stays on and a flip of Caps leaves its stored value as
    // it was.
    struct Case {
        // Whether the Caps key converts on this desktop (GNOME's).
        bool capsKeyConverts;
        bool capsLock, optionReturn;
        Shortcut flipped;
        bool to;
        bool capsLockAfter, optionReturnAfter;
    };
    const Case cases[] = {
        {true, true, true, Shortcut::capsLock, false, false, true},
        {true, true, false, Shortcut::capsLock, false, false, true},
        {true, false, true, Shortcut::optionReturn, false, true, false},
        {true, false, false, Shortcut::capsLock, true, true, false},
        {true, false, false, Shortcut::optionReturn, true, false, true},
        // Elsewhere Alt+Return is the key that converts: it stays on, and
        // the stored Caps Lock setting waits for a desktop where it converts.
        {false, true, true, Shortcut::optionReturn, false, true, true},
        {false, false, true, Shortcut::optionReturn, false, false, true},
        {false, true, true, Shortcut::capsLock, false, true, true},
        {false, false, true, Shortcut::capsLock, true, false, true},
        {false, true, false, Shortcut::optionReturn, true, true, true},
    };
    MacOnboardingFlow &flow = present();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.capsKeyConverts << c.capsLock << c.optionReturn << int(c.flipped) << c.to);
        keymap.setApplier(c.capsKeyConverts ? OptionListApplier::gnomeShell : OptionListApplier::unknown);
        // The switches are written straight to the settings, past the rule, so that a row can also
        // start with both off.
        settings.update([&](AISettings &ai) {
            ai.capsLockConversionEnabled = c.capsLock;
            ai.optionReturnConversionEnabled = c.optionReturn;
        });
        flow.setConvertShortcut(c.flipped, c.to);
        EXPECT_EQ(settings.value().capsLockConversionEnabled, c.capsLockAfter);
        EXPECT_EQ(settings.value().optionReturnConversionEnabled, c.optionReturnAfter);
        EXPECT_TRUE(settings.value().capsLockActionMenuEnabled);
        // Where the Caps key does not convert there is nothing to choose, so both switches are
        // locked.
        EXPECT_EQ(flow.isConvertShortcutLocked(Shortcut::optionReturn), !c.capsKeyConverts);
        EXPECT_EQ(flow.isConvertShortcutLocked(Shortcut::capsLock), !c.capsKeyConverts);
        // The shown switch can differ from the stored one: where the Caps key does not convert it
        // shows off even if the setting is on.
        EXPECT_EQ(flow.showsConvertShortcutOn(Shortcut::capsLock), c.capsLockAfter && c.capsKeyConverts);
    }
    keymap.setApplier(OptionListApplier::gnomeShell);

    // The action menu takes no part in the rule.
    settings.update([](AISettings &ai) { ai.capsLockConversionEnabled = ai.optionReturnConversionEnabled = true; });
    flow.setActionMenuEnabled(false);
    EXPECT_FALSE(settings.value().capsLockActionMenuEnabled);
    EXPECT_TRUE(settings.value().capsLockConversionEnabled && settings.value().optionReturnConversionEnabled);
}

TEST_F(MacOnboardingFlowTest, PracticeWaitsForTextBeyondTheRomanisedStart)
{
    // What counts is a character beyond ASCII. Edited text such as "nihao" or "hello" still does
    // not pass, while "café" does through its accent. The rows run through one flow in order, so
    // the last one shows that a success is taken back once the text is plain again.
    const struct {
        QString text;
        bool succeeded;
    } cases[] = {
        {u"ni hao"_qs, false},
        {u"NI HAO"_qs, false},
        {u"  ni hao \n"_qs, false},
        {u"nihao"_qs, false},
        {u"hello"_qs, false},
        {u" \n\t"_qs, false},
        {u""_qs, false},
        {u"你好"_qs, true},
        {u"\n  你好  \n"_qs, true},
        {u"ni hao 你好"_qs, true},
        {u"café"_qs, true},
        {u"ni hao"_qs, false}, // edited back after a success
    };
    // The flow is neither made ready nor moved to the practice step: practiceSucceeded judges the
    // text alone, while the press to finish also needs a ready situation.
    MacOnboardingFlow &flow = present();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        flow.setPracticeText(c.text);
        EXPECT_EQ(flow.practiceSucceeded(), c.succeeded);
    }
}

} // namespace
} // namespace quill::test
