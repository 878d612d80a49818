#pragma once

#include "app/shell/installer/MacSystemState.h"
#include "app/shell/model/MacCopy.h"
#include "app/shell/model/MacSettingsSection.h"
#include "app/shell/model/SettingsBinding.h"
#include "app/shell/onboarding/MacOnboardingChecklist.h"
#include "platform/inputsources/ActiveEngineWatch.h"
#include "platform/keyboard/SessionKeymap.h"
#include "platform/notification/DistributedNotificationCenter.h"
#include "platform/workspace/UrlOpener.h"
#include "shared/account/store/QuillvaneAccountStore.h"
#include "shared/settings/AISettings.h"
#include "shared/settings/SettingsContext.h"
#include "shared/telemetry/ProductAnalytics.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace quill {

// What the flow works with besides the window's state: the suites (the
// stored step lives in the application's own suite, the AI-processing
// consent in the shared one), analytics, the browser, the opener of the
// desktop's keyboard settings and the start of IBus.
struct MacOnboardingServices {
    SettingsContext settings;
    ProductAnalytics &analytics;
    UrlOpener &urlOpener;
    std::function<void()> openKeyboardSettings;
    // Whether the Caps key converts on this desktop, for the keys the
    // practice names.
    SessionKeymap &keymap;
    // How the window's own practice field reaches the input method.
    WindowInputMethod windowInputMethod;
    // Where the desktop adds input sources, which the keyboard step names.
    KeyboardSettingsPlace keyboardSettings = KeyboardSettingsPlace::gnomeSettings;
    std::function<void()> startIbus = [] {};
    // The input source a key typed now goes to, which the practice follows;
    // none: not known.
    ActiveEngineWatch *activeEngine = nullptr;
    // Where the input method tells how each of its actions ended
    // (LastActionStatus), which the practice follows; none: not told.
    DistributedNotificationCenter *notifications = nullptr;
};

// The flow's three ways out, given by the settings window: open a section
// (the step is kept, so the flow comes back at the next start), set up later,
// and finish.
struct MacOnboardingExits {
    std::function<void(MacSettingsSection)> openSection;
    std::function<void()> dismiss;
    std::function<void()> complete;
    // The account section, checking the connection there.
    std::function<void()> checkConnection = [] {};
};

// The first-run flow: welcome, setup, shortcuts, practice. The current step
// is stored under "mac_onboarding_step" in the application's own suite, so a
// flow closed on the way resumes where it stopped. The setup step is left
// only once the setup situation is ready; the flow is finished only after
// the practice field shows a converted text, or where that field cannot
// reach IBus (the user tries another application). A new flow is made each time
// the window presents it: the practice text, the consent toggle's state and
// the once-per-presentation analytics start afresh.
//
// Main thread. `changed` tells the view that anything it shows may have
// changed (step, situation, installation, practice, consent toggle).
class MacOnboardingFlow final : public QObject {
    Q_OBJECT

public:
    static inline const QString kStepKey = QStringLiteral("mac_onboarding_step");
    static inline const QString kInitialPracticeText = QStringLiteral("ni hao");

    enum class ConvertShortcut { capsLock, optionReturn };

    // Everything referred to must outlive the flow.
    MacOnboardingFlow(MacCopy copy, SettingsBinding<AISettings> &settings, MacSystemState &system,
                      QuillvaneAccountStore &accountStore, MacOnboardingServices services, MacOnboardingExits exits,
                      QObject *parent = nullptr);

    const MacCopy &copy() const { return m_copy; }
    SettingsBinding<AISettings> &settings() { return m_settings; }
    MacSystemState &system() { return m_system; }

    // ---- the frame ----

    // The stored step as written (any value); read from the suite each time.
    qint64 stepRaw() const;
    MacOnboardingStep step() const { return MacOnboardingChecklist::stepOf(stepRaw()); }
    QString stepCounter() const { return MacOnboardingChecklist::stepCounter(stepRaw(), m_copy); }
    QString primaryButtonTitle() const { return MacOnboardingChecklist::primaryButtonTitle(stepRaw(), m_copy); }
    bool showsBack() const;
    bool canAdvance() const;
    void advance();
    void goBack();
    void setUpLater();
    // Finished or set up later: the step written as it closes is no page
    // anyone views.
    bool hasClosed() const { return m_closed; }

    // The situation of this moment, from the settings, the account store and
    // the system state.
    SetupSignals setupSignals() const;
    SetupSituation situation() const { return SetupSituation::evaluate(setupSignals()); }

    // The sheet is shown: pulls the flow back to setup when it is not ready,
    // records the step viewed and "setup_ready" as consent allows.
    void appear();
    // The application became active again (back from the desktop's settings):
    // the system state is read again, which may change the situation.
    void applicationBecameActive();

    // ---- welcome ----

    bool analyticsConsentGranted() const { return m_analyticsConsentGranted; }
    // Stores the consent and applies it to analytics first, then shows it.
    void setAnalyticsConsentGranted(bool granted);

    // ---- setup ----

    // The card of the situation; on the account step it also follows the
    // sign-in its button started: under way at once, then the code to
    // confirm, then how it ended, until the step is left.
    MacOnboardingCard card() const;
    // False while the work the card's button would start runs already (an
    // install, an account flow).
    bool isCardActionEnabled() const;
    void performCardAction();
    // The card's other way, on the account step: the own key in place of a
    // sign-in, set up on the account page, the flow kept to come back to.
    // Out of use while an account flow runs.
    bool isCardAlternativeEnabled() const;
    void performCardAlternative();
    void performStepAction(SetupSituation::Step step);
    void performFaultAction(SetupSituation::Fault fault);

    // ---- shortcuts ----

    // Keeps at least one conversion trigger on: switching the last one off
    // switches the other one on, in a second write. Where the Caps key does
    // not convert, Alt+Return is the one that works and cannot be switched
    // off, and Caps Lock shows off and cannot be changed, its stored value
    // kept for a desktop where the key converts (isConvertShortcutLocked).
    void setConvertShortcut(ConvertShortcut shortcut, bool on);
    bool isConvertShortcutLocked(ConvertShortcut shortcut) const;
    // What its switch shows: Caps Lock is off wherever the key does not convert.
    bool showsConvertShortcutOn(ConvertShortcut shortcut) const;
    void setActionMenuEnabled(bool on);

    // ---- practice ----

    const QString &practiceText() const { return m_practiceText; }
    bool capsKeyConverts() const { return quill::capsKeyConverts(m_services.keymap); }
    void setPracticeText(const QString &text);
    bool practiceSucceeded() const { return m_practiceSucceeded; }
    std::optional<QString> practiceUnreachable() const
    {
        return MacOnboardingChecklist::practiceUnreachable(m_services.windowInputMethod, m_copy);
    }
    // Another input source is active now (told as the user switches).
    std::optional<QString> practiceOtherSource() const;
    // How the last action in the practice field ended, as the input method
    // told it (none until it told one at this entry into the practice), and
    // how many such outcomes were taken: each is told, also one that equals
    // the last.
    std::optional<MacOnboardingChecklist::PracticeOutcome> practiceOutcome() const;
    quint64 practiceOutcomeCount() const { return m_practiceOutcomeCount; }
    // Takes a status `actionFinished` gave as the practice field's.
    void takePracticeOutcome(quint8 status);

Q_SIGNALS:
    void changed();
    // On the practice step, the input method told how one of its actions
    // ended (`status`, an action status code): the view takes it when the
    // action was its field's.
    void actionFinished(quint8 status);

private:
    void setStepRaw(qint64 stepRaw);
    void setupSignalsMayHaveChanged();
    void returnToSetupIfNeeded();
    void captureSetupReadyIfNeeded();
    void captureStepViewedIfKeyChanged();
    void captureStepViewed();
    void captureFinished(const QString &outcome);
    void capture(ProductAnalyticsEvent event, const ProductAnalyticsEventProperties &properties = {});
    std::shared_ptr<PreferenceSuite> preferences() const;

    MacCopy m_copy;
    SettingsBinding<AISettings> &m_settings;
    MacSystemState &m_system;
    QuillvaneAccountStore &m_accountStore;
    MacOnboardingServices m_services;
    MacOnboardingExits m_exits;

    QString m_practiceText = kInitialPracticeText;
    bool m_practiceSucceeded = false;
    std::optional<quint8> m_practiceStatus;
    quint64 m_practiceOutcomeCount = 0;
    std::unique_ptr<NotificationObservation> m_actionStatusObservation;
    bool m_analyticsConsentGranted;
    bool m_analyticsStarted = false;
    bool m_setupReadyCaptured = false;
    bool m_appeared = false;
    bool m_closed = false;
    // The card's sign-in was started here; its message belongs on the card.
    bool m_showsSignInOutcome = false;
    SetupSignals m_lastSignals;
    // The step and consent state the last step view was taken for.
    std::optional<std::pair<qint64, bool>> m_stepViewedKey;
};

} // namespace quill
