#pragma once

#include "app/shell/installer/MacSystemState.h"
#include "app/shell/model/MacCopy.h"
#include "app/shell/model/MacOnboardingRecord.h"
#include "app/shell/model/MacSettingsSection.h"
#include "app/shell/model/SettingsBinding.h"
#include "app/shell/settingsview/SettingsAppServices.h"
#include "shared/account/store/QuillvaneAccountStore.h"
#include "shared/settings/AISettings.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>

namespace quill {

// The settings window's state and the rules that hold across its pages. It
// owns the AI settings as the pages edit them (`settings`) and as they are in
// effect (`activeSettings`), the selected section, the stored interface
// language and onboarding markers, the account store and the system state.
//
// Every change the pages make to `settings` is stored at once and announced
// to the input method with the settings-changed notification, after the save
// has returned. The own-key connection (ConnectionFields) is the exception:
// an edited connection stays out of storage until the account page's check
// accepts it (`connectionVerified`); once accepted connection fields are
// stored, their providers' credentials are pushed to the synchronised
// keychain 0.75 s after the last such change.
//
// The window calls `appear` after its first frame: the settings are loaded again
// with the synchronised credentials folded in, the system state is read, the
// onboarding is presented while its version is below 2, and the account
// store's bootstrap starts. The keychain is read for it in one batch that
// does not block the window (the settings change once its answers are in).
// The start-up events "app_opened" and "setup_ready" are recorded once each,
// at the first occasion consent allows.
// None of this waits for the update gate: it runs while the window shows
// only the required-update screen too.
class QuillvaneSettingsView final : public QObject {
    Q_OBJECT

public:
    static inline const QString kDidCompleteOnboardingKey = MacOnboardingRecord::kDidCompleteKey;
    static inline const QString kOnboardingVersionKey = MacOnboardingRecord::kVersionKey;
    // Onboarding is presented while the stored version is below this.
    static constexpr qint64 kOnboardingDoneVersion = MacOnboardingRecord::kDoneVersion;
    static constexpr std::chrono::milliseconds kCredentialSyncDelay{750};

    // The keychain items the root reads when it is made (the own keys, then
    // the signed-in session), in one batch.
    static QList<KeychainItem> keychainItemsAtStart();

    // The settings are loaded twice at once (as edited, as in effect); the
    // account store and the system state are made here. `storedAtStart` holds
    // the keychain's answers for `keychainItemsAtStart` where the program has
    // read them already (while it built the rest); without them the root
    // reads them itself. `services` must outlive this object.
    explicit QuillvaneSettingsView(SettingsAppServices services,
                                   std::optional<QList<KeychainCopyResult>> storedAtStart = std::nullopt,
                                   QObject *parent = nullptr);
    // Runs a pending credential push before it goes.
    ~QuillvaneSettingsView() override;

    // ---- what the pages are built with ----

    const SettingsAppServices &services() const { return m_services; }
    SettingsBinding<AISettings> &settings() { return m_settings; }
    const AISettings &activeSettings() const { return m_activeSettings; }
    SettingsBinding<MacSettingsSection> &selection() { return m_selection; }
    // A button of a page or of the guide leads to `section`: it is selected
    // and `sectionOpened` tells the window to give its page the keyboard,
    // which stays at the sidebar only when the sidebar chose.
    void openSection(MacSettingsSection section);
    // The stored "mac_interface_language" text; written through, stored at once.
    SettingsBinding<QString> &interfaceLanguageRaw() { return m_interfaceLanguageRaw; }
    MacInterfaceLanguage interfaceLanguage() const;
    // Texts in the window's language, built anew from the current choice.
    MacCopy copy() const;
    QuillvaneAccountStore &accountStore() { return *m_accountStore; }
    MacSystemState &system() { return *m_system; }

    // The account page's callback after a passed connection check whose
    // settings it has saved itself: their connection is accepted from now on,
    // and the input method is told, as of any other change that was saved.
    void connectionVerified(AISettings verified);

    // ---- onboarding ----

    qint64 onboardingVersion() const;
    // Stores the version; a change to a value below 2 presents the onboarding.
    void setOnboardingVersion(qint64 version);
    bool didCompleteOnboarding() const;
    bool isShowingOnboarding() const { return m_showingOnboarding; }
    // The input-method page's "Open Setup Tutorial": stores version 0 and
    // presents the onboarding, also when the version was 0 already.
    void reopenOnboarding();
    // The onboarding's three ways out. Opening a section keeps the version,
    // so the onboarding comes back at the next start, and sooner once a
    // connection check passes (the own key it was set aside for is in place).
    // Set Up Later leaves the selection where the onboarding was opened.
    void openSectionFromOnboarding(MacSettingsSection section);
    // The account section, whose page then checks the connection as its
    // Check Connection does (`connectionCheckRequested`).
    void checkConnectionFromOnboarding();
    void dismissOnboarding();
    void completeOnboarding();

    // ---- the window's life ----

    // The window's first frame; later calls do nothing.
    void appear();
    // The appearance's reload is in: the settings, the system state and the
    // onboarding it presents (the account's bootstrap may still run).
    bool hasAppeared() const { return m_appeared; }
    bool hasPendingCredentialSync() const { return m_pendingCredentialSync.has_value(); }
    // Pushes a pending credential sync now (the program is quitting).
    void finishCredentialSync();

Q_SIGNALS:
    void showingOnboardingChanged(bool showing);
    void sectionOpened(MacSettingsSection section);
    void connectionCheckRequested();

private:
    QuillvaneSettingsView(SettingsAppServices services, QObject *parent, const QList<KeychainCopyResult> &storedAtStart);
    void settingsDidChange(const AISettings &before, const AISettings &after);
    void restartCredentialSync(const AISettings &after, const AISettings &before);
    void onboardingVersionChanged(qint64 version);
    void setShowingOnboarding(bool showing);
    void reloadOnAppear(const QList<KeychainCopyResult> &storedOwnKeys, const QList<KeychainCopyResult> &storedSynced);
    void captureAppOpenedIfNeeded();
    void captureSetupReadyIfNeeded();
    bool capture(ProductAnalyticsEvent event);
    std::shared_ptr<PreferenceSuite> preferences() const;
    static QCoro::Task<void> reloadAndBootstrap(QPointer<QuillvaneSettingsView> self);

    SettingsAppServices m_services;
    SettingsBinding<QString> m_interfaceLanguageRaw;
    SettingsBinding<MacSettingsSection> m_selection{MacSettingsSection::overview};
    SettingsBinding<AISettings> m_settings;
    AISettings m_activeSettings;
    bool m_showingOnboarding = false;
    // The onboarding went away to a section and waits to come back.
    bool m_onboardingSetAside = false;
    bool m_appearing = false;
    bool m_appeared = false;
    bool m_appOpenedCaptured = false;
    bool m_setupReadyCaptured = false;
    // Providers whose accepted credentials wait for their push.
    std::optional<BYOKProviderSet> m_pendingCredentialSync;
    ScheduledWork m_credentialSyncWork;
    std::unique_ptr<QuillvaneAccountStore> m_accountStore;
    std::unique_ptr<MacSystemState> m_system;
};

} // namespace quill
