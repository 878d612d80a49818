#include "QuillvaneSettingsView.h"

#include "app/shell/settingsview/ConnectionFields.h"
#include "shared/settings/KeychainItemStore.h"
#include "shared/settings/MacInterfaceLanguage.h"

namespace quill {

QList<KeychainItem> QuillvaneSettingsView::keychainItemsAtStart()
{
    QList<KeychainItem> items = AISettings::ownKeyKeychainItems();
    items.append(KeychainItems::session);
    return items;
}

QuillvaneSettingsView::QuillvaneSettingsView(SettingsAppServices services,
                                             std::optional<QList<KeychainCopyResult>> storedAtStart, QObject *parent)
    : QuillvaneSettingsView(services, parent,
                            storedAtStart ? *storedAtStart
                                          : readKeychainItems(services.settings.keychain, keychainItemsAtStart()))
{
}

QuillvaneSettingsView::QuillvaneSettingsView(SettingsAppServices services, QObject *parent,
                                             const QList<KeychainCopyResult> &storedAtStart)
    : QObject(parent),
      m_services(std::move(services)),
      m_interfaceLanguageRaw(rawValue(MacInterfaceLanguage::system)),
      m_settings(AISettings::load(m_services.settings, storedAtStart)),
      m_activeSettings(m_settings.value()),
      m_accountStore(std::make_unique<QuillvaneAccountStore>(
          m_services.settings, m_services.scheduler, m_services.controlPlane, m_services.packStore(),
          m_services.analytics, m_services.urlOpener,
          storedAtStart.value(keychainItemsAtStart().size() - 1,
                              KeychainCopyResult{KeychainStatus::internalComponent, std::nullopt}))),
      m_system(std::make_unique<MacSystemState>(m_services.installer, m_services.settings))
{
    if (const auto suite = preferences())
        m_interfaceLanguageRaw.set(suite->string(kInterfaceLanguageKey).valueOr(m_interfaceLanguageRaw.value()));

    m_interfaceLanguageRaw.observe(this, [this](const QString &, const QString &raw) {
        if (const auto suite = preferences())
            suite->setString(kInterfaceLanguageKey, raw);
    });
    m_settings.observe(this, [this](const AISettings &before, const AISettings &after) { settingsDidChange(before, after); });
    m_selection.observe(this, [this](MacSettingsSection, MacSettingsSection) { m_system->refresh(); });

    // Whatever feeds the setup situation may make it ready.
    connect(m_accountStore.get(), &QuillvaneAccountStore::fieldAssigned, this, [this](QuillvaneAccountStore::Field field) {
        using Field = QuillvaneAccountStore::Field;
        if (field == Field::policy || field == Field::sessionEmail || field == Field::wallet)
            captureSetupReadyIfNeeded();
    });
    connect(m_system.get(), &MacSystemState::fieldAssigned, this, [this](MacSystemState::Field field) {
        using Field = MacSystemState::Field;
        if (field == Field::installation || field == Field::consentGranted || field == Field::lastConnectionOK)
            captureSetupReadyIfNeeded();
        if (field == Field::lastConnectionOK && m_system->lastConnectionOK() == true && m_onboardingSetAside
            && onboardingVersion() < kOnboardingDoneVersion)
            setShowingOnboarding(true);
    });
    connect(&m_services.analytics, &ProductAnalytics::consentChanged, this, [this] {
        captureAppOpenedIfNeeded();
        captureSetupReadyIfNeeded();
    });
}

QuillvaneSettingsView::~QuillvaneSettingsView()
{
    // The push outlives the window: accepted credentials still reach the
    // synchronised keychain when the window goes first.
    finishCredentialSync();
}

MacInterfaceLanguage QuillvaneSettingsView::interfaceLanguage() const
{
    return interfaceLanguageFromStored(m_interfaceLanguageRaw.value());
}

MacCopy QuillvaneSettingsView::copy() const
{
    return MacCopy(interfaceLanguage(), m_services.settings.preferredLanguages);
}

void QuillvaneSettingsView::connectionVerified(AISettings verified)
{
    m_activeSettings = std::move(verified);
    // Else the input method goes on with the key it read before until a
    // focus change has it read again.
    m_services.notifications.post(kSettingsDidChangeNotificationName);
}

// ---- settings ----

void QuillvaneSettingsView::settingsDidChange(const AISettings &before, const AISettings &after)
{
    if (ConnectionFields::equal(after, m_activeSettings)) {
        after.save({}, m_services.settings);
        m_activeSettings = after;
        restartCredentialSync(after, before);
    } else {
        // An own-key field writes at every key typed: an edit of the
        // connection alone changes nothing storage keeps, so neither the
        // suites, nor the keychain, nor the input method hear of it.
        if (ConnectionFields::withConnectionOf(after, before) == before)
            return;
        // The page keeps showing the edited connection; storage keeps the accepted one.
        AISettings merged = ConnectionFields::withConnectionOf(after, m_activeSettings);
        merged.save({}, m_services.settings);
        m_activeSettings = std::move(merged);
    }
    // After the save, so the input method reads the new values when it reacts.
    m_services.notifications.post(kSettingsDidChangeNotificationName);
    captureSetupReadyIfNeeded();
}

void QuillvaneSettingsView::restartCredentialSync(const AISettings &after, const AISettings &before)
{
    const BYOKProviderSet changed = after.changedProviders(before);
    if (changed.empty())
        return;
    m_credentialSyncWork.cancel();
    // A burst pushes once, for every provider it changed.
    BYOKProviderSet providers = m_pendingCredentialSync.value_or(BYOKProviderSet{});
    providers.insert(changed.begin(), changed.end());
    m_pendingCredentialSync = std::move(providers);
    m_credentialSyncWork = m_services.scheduler.postAfter(kCredentialSyncDelay, [this] { finishCredentialSync(); });
}

void QuillvaneSettingsView::finishCredentialSync()
{
    m_credentialSyncWork.cancel();
    if (!m_pendingCredentialSync)
        return;
    const BYOKProviderSet providers = std::move(*m_pendingCredentialSync);
    m_pendingCredentialSync.reset();
    // The accepted connection of now: a change stored since the push was
    // planned is pushed as it is, never an older value over it.
    m_activeSettings.pushSyncedCredentials(providers, m_services.settings);
}

// ---- onboarding ----

std::shared_ptr<PreferenceSuite> QuillvaneSettingsView::preferences() const
{
    return m_services.settings.suites.openStandard();
}

qint64 QuillvaneSettingsView::onboardingVersion() const
{
    const auto suite = preferences();
    return suite ? suite->integer(kOnboardingVersionKey).valueOr(0) : 0;
}

void QuillvaneSettingsView::setOnboardingVersion(qint64 version)
{
    const qint64 before = onboardingVersion();
    if (const auto suite = preferences())
        suite->setInteger(kOnboardingVersionKey, version);
    if (version != before)
        onboardingVersionChanged(version);
}

void QuillvaneSettingsView::onboardingVersionChanged(qint64 version)
{
    // A finished version closes nothing: the sheet closes through its own ways out.
    if (version < kOnboardingDoneVersion)
        setShowingOnboarding(true);
}

bool QuillvaneSettingsView::didCompleteOnboarding() const
{
    const auto suite = preferences();
    return suite && suite->boolean(kDidCompleteOnboardingKey).valueOr(false);
}

void QuillvaneSettingsView::reopenOnboarding()
{
    setOnboardingVersion(0);
    setShowingOnboarding(true);
}

void QuillvaneSettingsView::openSection(MacSettingsSection section)
{
    m_selection.set(section);
    Q_EMIT sectionOpened(section);
}

void QuillvaneSettingsView::openSectionFromOnboarding(MacSettingsSection section)
{
    setShowingOnboarding(false);
    m_onboardingSetAside = true;
    openSection(section);
}

void QuillvaneSettingsView::checkConnectionFromOnboarding()
{
    openSectionFromOnboarding(MacSettingsSection::account);
    Q_EMIT connectionCheckRequested();
}

void QuillvaneSettingsView::dismissOnboarding()
{
    setOnboardingVersion(kOnboardingDoneVersion);
    setShowingOnboarding(false);
}

void QuillvaneSettingsView::completeOnboarding()
{
    setOnboardingVersion(kOnboardingDoneVersion);
    if (const auto suite = preferences())
        suite->setBoolean(kDidCompleteOnboardingKey, true);
    setShowingOnboarding(false);
    m_selection.set(MacSettingsSection::overview);
}

void QuillvaneSettingsView::setShowingOnboarding(bool showing)
{
    if (showing)
        m_onboardingSetAside = false;
    if (m_showingOnboarding == showing)
        return;
    m_showingOnboarding = showing;
    Q_EMIT showingOnboardingChanged(showing);
}

// ---- appearance and start-up ----

void QuillvaneSettingsView::appear()
{
    if (m_appearing)
        return;
    m_appearing = true;
    reloadAndBootstrap(QPointer(this));
}

QCoro::Task<void> QuillvaneSettingsView::reloadAndBootstrap(QPointer<QuillvaneSettingsView> self)
{
    // The own keys and the synchronised credentials in one batch, answered
    // from the event loop: the window keeps answering meanwhile.
    QList<KeychainQuery> queries;
    for (const KeychainItem &item : AISettings::ownKeyKeychainItems())
        queries.append(item.query());
    const qsizetype ownKeys = queries.size();
    queries.append(AISettings::syncedCredentialQueries());
    KeychainStore *keychain = &self->m_services.settings.keychain;
    const QList<KeychainCopyResult> stored = co_await keychain->copyDataBatchAsync(queries);
    // The window may have gone meanwhile.
    if (!self)
        co_return;
    self->reloadOnAppear(stored.mid(0, ownKeys), stored.mid(ownKeys));
    co_await self->m_accountStore->bootstrap();
    // Its store went with the window.
    if (!self)
        co_return;
    self->captureAppOpenedIfNeeded();
    self->captureSetupReadyIfNeeded();
}

void QuillvaneSettingsView::reloadOnAppear(const QList<KeychainCopyResult> &storedOwnKeys,
                                           const QList<KeychainCopyResult> &storedSynced)
{
    const AISettings loaded = AISettings::load(m_services.settings, storedOwnKeys);
    const AISettings merged = loaded.mergingSyncedCredentials(m_services.settings, storedSynced, storedOwnKeys);
    // Accepted first, so that the change below finds its connection accepted.
    m_activeSettings = merged;
    if (merged == m_settings.value()) {
        // No change for the handler to store: store what the merge added here.
        if (merged != loaded)
            merged.save({}, m_services.settings);
    } else {
        m_settings.set(merged);
    }
    m_system->refresh();
    if (onboardingVersion() < kOnboardingDoneVersion)
        setShowingOnboarding(true);
    m_appeared = true;
}

// ---- analytics ----

bool QuillvaneSettingsView::capture(ProductAnalyticsEvent event)
{
    const QString authState =
        m_accountStore->sessionEmail() ? QStringLiteral("signed_in") : QStringLiteral("anonymous");
    return m_services.analytics.capture(event, ProductAnalyticsSurface::macApp, m_settings.value(), authState);
}

void QuillvaneSettingsView::captureAppOpenedIfNeeded()
{
    if (m_appOpenedCaptured || !m_services.analytics.isConsentGranted())
        return;
    // A capture the client declined is tried again at the next occasion.
    m_appOpenedCaptured = capture(ProductAnalyticsEvent::appOpened);
}

void QuillvaneSettingsView::captureSetupReadyIfNeeded()
{
    if (m_setupReadyCaptured || !m_services.analytics.isConsentGranted())
        return;
    const SetupSignals facts = m_system->setupSignals(m_settings.value(), *m_accountStore);
    if (!SetupSituation::evaluate(facts).isReady())
        return;
    m_setupReadyCaptured = capture(ProductAnalyticsEvent::setupReady);
}

} // namespace quill
