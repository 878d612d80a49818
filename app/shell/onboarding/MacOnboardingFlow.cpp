/*
 * Drives the first-run pages: derives what they show from stored and live state, and turns their
 * button presses into settings writes, service calls or exits. The step is read back from the
 * preference suite and the situation is evaluated on demand, so neither is cached here. Changes in
 * the system state, account store and settings meet in setupSignalsMayHaveChanged, which can pull
 * a later step back to setup before it emits `changed`. Step changes go through setStepRaw, which
 * also resets the practice and records the view. Those pulls and most analytics wait for appear();
 * closing clears that flag before the step returns to 0.
 */
#include "app/shell/onboarding/MacOnboardingFlow.h"

#include "app/shell/installer/InstallerTexts.h"
#include "app/shell/onboarding/MacOnboardingTexts.h"
#include "shared/settings/LastActionStatus.h"

namespace quill {

namespace Checklist = MacOnboardingChecklist;
using Step = SetupSituation::Step;
using Fault = SetupSituation::Fault;

namespace {

bool isAccountStep(const SetupSituation &situation)
{
    const auto *step = std::get_if<Step>(&situation.value);
    return step && *step == Step::account;
}

// The card's button installs the input method.
bool installsInputMethod(const SetupSituation &situation, const InputMethodInstallationState &installation)
{
    // The situation holds one of several alternatives, so get_if gives null for a fault or the
    // ready state. A keyboard step whose button opens settings or starts IBus does not count
    // either, which keeps the installing state off those cards.
    const auto *step = std::get_if<Step>(&situation.value);
    return step && *step == Step::keyboard &&
           Checklist::keyboardAction(installation) == InputMethodStep::Action::install;
}

} // namespace

// Initialisers run in the members' declaration order. The consent is read from m_services, since
// the parameter has been moved from by then, and m_lastSignals comes after the settings, system
// and account references that setupSignals() reads.
MacOnboardingFlow::MacOnboardingFlow(MacCopy copy, SettingsBinding<AISettings> &settings, MacSystemState &system,
                                     QuillvaneAccountStore &accountStore, MacOnboardingServices services,
                                     MacOnboardingExits exits, QObject *parent)
    : QObject(parent),
      m_copy(std::move(copy)),
      m_settings(settings),
      m_system(system),
      m_accountStore(accountStore),
      m_services(std::move(services)),
      m_exits(std::move(exits)),
      m_analyticsConsentGranted(m_services.analytics.isConsentGranted()),
      m_lastSignals(setupSignals())
{
    // Any published field of these may change the situation, the card or
    // the keyboard step's button; the reactions run only when the signals
    // themselves changed, compared by value.
    connect(&m_system, &MacSystemState::fieldAssigned, this, [this] { setupSignalsMayHaveChanged(); });
    connect(&m_accountStore, &QuillvaneAccountStore::fieldAssigned, this, [this] { setupSignalsMayHaveChanged(); });
    m_settings.observe(this, [this](const AISettings &, const AISettings &) { setupSignalsMayHaveChanged(); });
    // The active engine is not one of the setup signals, so a switch only asks the view to read
    // practiceOtherSource() again; no step is re-evaluated.
    if (m_services.activeEngine)
        m_services.activeEngine->onChanged(this, [this] { Q_EMIT changed(); });
    if (m_services.notifications) {
        // The returned observation is kept in a member so that it lives as long as the flow.
        m_actionStatusObservation =
            m_services.notifications->observe(LastActionStatus::kNotificationName, [this] {
                // Outcomes told on other steps are dropped here, not queued, so entering the
                // practice later does not replay them.
                if (step() != MacOnboardingStep::practice)
                    return;
                if (const std::optional<quint8> status = LastActionStatus::get(m_services.settings))
                    Q_EMIT actionFinished(*status);
            });
    }
}

// ---- the frame ----

std::shared_ptr<PreferenceSuite> MacOnboardingFlow::preferences() const
{
    return m_services.settings.suites.openStandard();
}

qint64 MacOnboardingFlow::stepRaw() const
{
    // A suite that cannot be opened and a key without a readable integer both give 0, the welcome
    // step. Other values come back unchanged, even ones outside 0 to 3.
    const auto suite = preferences();
    return suite ? suite->integer(kStepKey).valueOr(0) : 0;
}

// The entry test must come before the write: step() reads the suite, so afterwards old and new
// step would look the same and the practice would not be reset. Going from 2 to 3 resets it,
// writing 3 over 3 does not. The outcome count keeps growing across entries.
void MacOnboardingFlow::setStepRaw(qint64 stepRaw)
{
    // Each entry into the practice starts from the romanised text again.
    if (MacOnboardingChecklist::stepOf(stepRaw) == MacOnboardingStep::practice && step() != MacOnboardingStep::practice) {
        m_practiceText = kInitialPracticeText;
        m_practiceSucceeded = false;
        m_practiceStatus.reset();
    }
    if (const auto suite = preferences())
        suite->setInteger(kStepKey, stepRaw);
    // Runs after the write because it reads the step back from the suite.
    captureStepViewedIfKeyChanged();
    Q_EMIT changed();
}

bool MacOnboardingFlow::showsBack() const
{
    // Tests the raw number, not step(): a stored 7 shows the welcome page and gets no Back button,
    // and goBack() then does nothing instead of writing 6.
    const qint64 raw = stepRaw();
    return raw >= 1 && raw <= 3;
}

bool MacOnboardingFlow::canAdvance() const
{
    // The view has to ask this before it calls advance(), which itself rechecks only readiness,
    // and only on the last step.
    switch (step()) {
    case MacOnboardingStep::setup:
        return situation().isReady();
    case MacOnboardingStep::practice:
        // Where the field cannot reach IBus, the step sends the user to
        // another application: nothing here can succeed.
        return situation().isReady() && (m_practiceSucceeded || practiceUnreachable());
    case MacOnboardingStep::welcome:
    case MacOnboardingStep::shortcut:
        break;
    }
    return true;
}

void MacOnboardingFlow::advance()
{
    // From raw 0 or an unknown value such as 9 the next step is 1; 1 leads to 2 and 2 to 3. Step 3
    // either finishes or, if the setup is no longer ready, goes back to 1.
    const qint64 raw = stepRaw();
    if (raw == 3) {
        if (!situation().isReady()) {
            setStepRaw(1);
            return;
        }
        // The flow closes now: its last write is no step anyone views.
        m_appeared = false;
        // Set before setStepRaw(0) emits `changed`, so a listener that then finds the welcome step
        // stored can tell from hasClosed() that the flow is over.
        m_closed = true;
        setStepRaw(0);
        captureFinished(QStringLiteral("completed"));
        // Called last, once the step is reset and the event captured, so the window's reaction
        // finds the flow's own work done.
        m_exits.complete();
        return;
    }
    setStepRaw(raw == 1 || raw == 2 ? raw + 1 : 1);
}

void MacOnboardingFlow::goBack()
{
    if (showsBack())
        setStepRaw(stepRaw() - 1);
}

void MacOnboardingFlow::setUpLater()
{
    // Later steps reset the stored step to 0, while this event carries only the outcome. Clearing
    // m_appeared next keeps that reset from being recorded as a view of the welcome page.
    captureFinished(QStringLiteral("deferred"));
    m_appeared = false;
    m_closed = true;
    setStepRaw(0);
    m_exits.dismiss();
}

SetupSignals MacOnboardingFlow::setupSignals() const
{
    return m_system.setupSignals(m_settings.value(), m_accountStore);
}

void MacOnboardingFlow::appear()
{
    // A second call does nothing, so showing the sheet again records no second view.
    if (m_appeared)
        return;
    m_appeared = true;
    m_lastSignals = setupSignals();
    // Comes before the view is recorded, so the event names the page the user really gets. With 3
    // stored and the setup not ready, setStepRaw(1) records step 1 itself, and the next call finds
    // the same key and adds nothing.
    returnToSetupIfNeeded();
    captureStepViewedIfKeyChanged();
    captureSetupReadyIfNeeded();
}

void MacOnboardingFlow::applicationBecameActive()
{
    m_system.refresh();
}

void MacOnboardingFlow::setupSignalsMayHaveChanged()
{
    // The sign-in's outcome stays on the card only while the card asks for it.
    if (!isAccountStep(situation()))
        m_showsSignInOutcome = false;
    // The new signals are stored before the reactions run, because setStepRaw emits `changed` and
    // anything re-entering here must compare against the current value. Before appear() they are
    // only stored; appear() takes a fresh set and reacts itself.
    const SetupSignals facts = setupSignals();
    if (facts != m_lastSignals) {
        m_lastSignals = facts;
        if (m_appeared) {
            returnToSetupIfNeeded();
            captureSetupReadyIfNeeded();
        }
    }
    // Emitted even when the signals are equal, since the card also shows things such as a running
    // install, a sign-in code or a launch failure.
    Q_EMIT changed();
}

void MacOnboardingFlow::returnToSetupIfNeeded()
{
    // Steps 0 and 1 need no ready setup, so only shortcuts and practice are pulled back.
    const qint64 raw = stepRaw();
    if ((raw == 2 || raw == 3) && !situation().isReady())
        setStepRaw(1);
}

// ---- analytics ----

void MacOnboardingFlow::capture(ProductAnalyticsEvent event, const ProductAnalyticsEventProperties &properties)
{
    const QString authState =
        m_accountStore.sessionEmail() ? QStringLiteral("signed_in") : QStringLiteral("anonymous");
    m_services.analytics.capture(event, ProductAnalyticsSurface::macApp, m_settings.value(), authState, properties);
}

void MacOnboardingFlow::captureSetupReadyIfNeeded()
{
    // The stored consent, not the toggle: the toggle stores before it shows.
    if (!m_services.analytics.isConsentGranted() || m_setupReadyCaptured || !situation().isReady())
        return;
    // At most once per flow. The flag is set only after a capture, so a setup that was ready
    // before consent was given is still reported when setAnalyticsConsentGranted calls this again.
    capture(ProductAnalyticsEvent::setupReady);
    m_setupReadyCaptured = true;
}

void MacOnboardingFlow::captureStepViewedIfKeyChanged()
{
    if (!m_appeared)
        return;
    // The key pairs the step with the consent, and is remembered even when nothing is sent.
    // Opening step 0 without consent stores {0, false}; granting it makes {0, true}, which
    // differs, so the page already on screen is then recorded.
    const std::pair key{stepRaw(), m_analyticsConsentGranted};
    if (key == m_stepViewedKey)
        return;
    m_stepViewedKey = key;
    captureStepViewed();
}

void MacOnboardingFlow::captureStepViewed()
{
    if (!m_analyticsConsentGranted)
        return;
    // The started event goes out just ahead of the first step view that consent allows, which may
    // be a later step than welcome.
    if (!m_analyticsStarted) {
        capture(ProductAnalyticsEvent::onboardingStarted);
        m_analyticsStarted = true;
    }
    capture(ProductAnalyticsEvent::onboardingStepViewed,
            {{ProductAnalyticsProperty::onboardingStep, rawValue(step())}});
}

void MacOnboardingFlow::captureFinished(const QString &outcome)
{
    capture(ProductAnalyticsEvent::onboardingFinished, {{ProductAnalyticsProperty::completionOutcome, outcome}});
}

// ---- welcome ----

void MacOnboardingFlow::setAnalyticsConsentGranted(bool granted)
{
    // The consent is stored first because captureSetupReadyIfNeeded asks the analytics service for
    // it, not the member. It is passed on even when the toggle already shows that value.
    m_services.analytics.setConsent(granted);
    if (granted == m_analyticsConsentGranted)
        return;
    m_analyticsConsentGranted = granted;
    captureStepViewedIfKeyChanged();
    if (granted)
        captureSetupReadyIfNeeded();
    Q_EMIT changed();
}

// ---- setup ----

MacOnboardingCard MacOnboardingFlow::card() const
{
    const SetupSituation now = situation();
    // The base card comes from the situation alone; what follows overlays live state on it.
    // Conditions here that change the button's title have counterparts in performStepAction and
    // isCardActionEnabled, and must change together with them, or the button would do something
    // other than it says.
    MacOnboardingCard card = MacOnboardingCard::of(now, m_system.installation(), m_services.keyboardSettings, m_copy);
    // Entered and checked already: the keyring is what stands in the way,
    // and the check once it takes the key is the step left.
    if (now == SetupSituation::setup(Step::connection) && m_system.isKeyNotStored(m_settings.value())) {
        card.detail = m_copy.text(MacOnboardingTexts::keyNotStoredDetail);
        card.actionTitle = m_copy.text(MacOnboardingTexts::checkConnection);
    }
    if (installsInputMethod(now, m_system.installation()) && m_system.isInstalling()) {
        // Its button turns and names the work, as on the input-method page.
        card.busy = true;
        card.actionTitle = m_copy.text(InstallerTexts::installing);
        // Returning here leaves out a launch failure while the install runs.
        return card;
    }
    // What the card's button could not start, under it.
    if (const std::optional<QString> &failure = m_system.launchFailure(); failure && !now.isReady()) {
        card.note = *failure;
        card.noteIsError = true;
    }
    if (!isAccountStep(now))
        return card;
    // The busy texts follow any sign-in under way, wherever it was started, but the closing
    // message is shown only if this card started it. Another account operation leaves the title as
    // it is, and isCardActionEnabled disables the button.
    const std::optional<QuillvaneAccountOperation> &operation = m_accountStore.operation();
    if (operation == QuillvaneAccountOperation::requestingCode || operation == QuillvaneAccountOperation::signingIn) {
        card.busy = true;
        card.actionTitle = m_copy.text(operation == QuillvaneAccountOperation::requestingCode ? AccountTexts::openingSignIn
                                                                                            : AccountTexts::waitingForBrowser);
        // The code comes a moment before the wait for the browser starts: it
        // is shown, and said, with the wait.
        const std::optional<QString> &code = m_accountStore.deviceSignInCode();
        if (code && operation == QuillvaneAccountOperation::signingIn) {
            card.note = m_copy.text(AccountTexts::codeLine).arg(*code);
            card.busyHelp = m_copy.text(AccountTexts::waitingForBrowserHelp).arg(*code);
        }
    } else if (m_showsSignInOutcome && !m_accountStore.isBusy() && m_accountStore.message() &&
               !m_accountStore.message()->isEmpty()) {
        card.note = *m_accountStore.message();
        card.noteIsError = m_accountStore.messageIsError();
    }
    return card;
}

bool MacOnboardingFlow::isCardActionEnabled() const
{
    const SetupSituation now = situation();
    if (installsInputMethod(now, m_system.installation()) && m_system.isInstalling())
        return false;
    return !(isAccountStep(now) && m_accountStore.isBusy());
}

bool MacOnboardingFlow::isCardAlternativeEnabled() const
{
    return isAccountStep(situation()) && !m_accountStore.isBusy();
}

void MacOnboardingFlow::performCardAlternative()
{
    if (!isCardAlternativeEnabled())
        return;
    m_settings.update([](AISettings &settings) { settings.serviceMode = ServiceMode::customKey; });
    m_exits.openSection(MacSettingsSection::account);
}

void MacOnboardingFlow::performCardAction()
{
    // A local copy, because the pointers taken from it must stay valid while the action changes
    // the state behind situation(). In the ready state neither alternative matches and nothing
    // happens.
    const SetupSituation now = situation();
    if (const Step *step = std::get_if<Step>(&now.value))
        performStepAction(*step);
    else if (const Fault *fault = std::get_if<Fault>(&now.value))
        performFaultAction(*fault);
}

void MacOnboardingFlow::performStepAction(Step step)
{
    switch (step) {
    case Step::consent:
        AIDataConsent::grant(m_services.settings);
        // The system state is told directly as well, so the card can move on without waiting for a
        // refresh.
        m_system.setConsentGranted(true);
        return;
    case Step::keyboard:
        switch (Checklist::keyboardAction(m_system.installation())) {
        case InputMethodStep::Action::openKeyboardSettings:
            m_services.openKeyboardSettings();
            return;
        case InputMethodStep::Action::startIbus:
            m_services.startIbus();
            return;
        case InputMethodStep::Action::openInputMethodSection:
            m_exits.openSection(MacSettingsSection::inputMethod);
            return;
        case InputMethodStep::Action::install:
            // One install at a time: a press while one runs starts nothing.
            if (!m_system.isInstalling())
                m_system.install(m_copy); // runs on; its outcome lands in the system state
            return;
        }
        return;
    case Step::account:
        if (m_accountStore.isBusy())
            return; // one account flow at a time
        // Set before signIn() so that an outcome arriving during the call already belongs to the
        // card. It is cleared once the situation leaves the account step.
        m_showsSignInOutcome = true;
        m_accountStore.signIn(); // runs on; its progress and outcome land in the store
        return;
    case Step::connection:
        // Entered and checked already: the check, once the keyring takes
        // the key, is what the card's button offers.
        if (m_system.isKeyNotStored(m_settings.value())) {
            m_exits.checkConnection();
            return;
        }
        m_exits.openSection(MacSettingsSection::account);
        return;
    case Step::credits:
    case Step::service:
        m_exits.openSection(MacSettingsSection::account);
        return;
    }
}

void MacOnboardingFlow::performFaultAction(Fault fault)
{
    switch (fault) {
    case Fault::updateRequired:
        // Without an update address the press does nothing.
        if (const std::optional<QUrl> url = m_accountStore.updateURL())
            m_services.urlOpener.open(*url);
        return;
    case Fault::fullAccessOff:
        m_services.openKeyboardSettings();
        return;
    case Fault::balanceExhausted:
    case Fault::connectionFailed:
        m_exits.openSection(MacSettingsSection::account);
        return;
    }
}

// ---- shortcuts ----

bool MacOnboardingFlow::isConvertShortcutLocked(ConvertShortcut shortcut) const
{
    if (capsKeyConverts())
        return false;
    // Reached only where the Caps key does not convert. Caps Lock is then locked in either
    // position, Alt+Return only while it is on, so a stored "off" can still be switched on.
    return shortcut == ConvertShortcut::capsLock || m_settings.value().optionReturnConversionEnabled;
}

bool MacOnboardingFlow::showsConvertShortcutOn(ConvertShortcut shortcut) const
{
    const AISettings &settings = m_settings.value();
    if (shortcut == ConvertShortcut::optionReturn)
        return settings.optionReturnConversionEnabled;
    return settings.capsLockConversionEnabled && capsKeyConverts();
}

void MacOnboardingFlow::setConvertShortcut(ConvertShortcut shortcut, bool on)
{
    // The stored Caps Lock setting waits for a desktop where the key converts.
    if (shortcut == ConvertShortcut::capsLock && !capsKeyConverts())
        return;
    if (!on && isConvertShortcutLocked(shortcut))
        return;
    // Pointers to members let one path serve both switches: `flipped` is the one pressed,
    // `partner` the other, swapped for Alt+Return.
    bool AISettings::*flipped = &AISettings::capsLockConversionEnabled;
    bool AISettings::*partner = &AISettings::optionReturnConversionEnabled;
    if (shortcut == ConvertShortcut::optionReturn)
        std::swap(flipped, partner);
    m_settings.update([&](AISettings &settings) { settings.*flipped = on; });
    // Reads the settings again after the first write. With Caps Lock on and Alt+Return off,
    // switching Caps Lock off finds the partner off and turns Alt+Return on; had Alt+Return been
    // on, the first write would be the only one.
    if (on || m_settings.value().*partner)
        return;
    m_settings.update([&](AISettings &settings) { settings.*partner = true; });
}

void MacOnboardingFlow::setActionMenuEnabled(bool on)
{
    m_settings.update([on](AISettings &settings) { settings.capsLockActionMenuEnabled = on; });
}

// ---- practice ----

std::optional<QString> MacOnboardingFlow::practiceOtherSource() const
{
    if (!m_services.activeEngine)
        return std::nullopt;
    return Checklist::practiceOtherSource(m_services.activeEngine->engine(), m_services.keyboardSettings, m_copy);
}

std::optional<MacOnboardingChecklist::PracticeOutcome> MacOnboardingFlow::practiceOutcome() const
{
    // Only the status code is kept and the text is built on each call. takePracticeOutcome lets in
    // only codes that have an outcome.
    return m_practiceStatus ? Checklist::practiceOutcome(*m_practiceStatus, m_copy) : std::nullopt;
}

void MacOnboardingFlow::takePracticeOutcome(quint8 status)
{
    // The step is checked again because the view hands the status back, and the page may have
    // changed since `actionFinished`. An accepted outcome does not mark the practice as succeeded;
    // only the field's text does.
    if (step() != MacOnboardingStep::practice || !Checklist::practiceOutcome(status, m_copy))
        return;
    m_practiceStatus = status;
    ++m_practiceOutcomeCount;
    Q_EMIT changed();
}

void MacOnboardingFlow::setPracticeText(const QString &text)
{
    if (text == m_practiceText)
        return;
    m_practiceText = text;
    // Judged anew on each edit, so success can be lost: "ni hao" replaced by "你好" succeeds, and
    // emptying the field makes it false again.
    m_practiceSucceeded = Checklist::practiceSucceeded(text);
    Q_EMIT changed();
}

} // namespace quill
