#include "AccountCreditsPageModel.h"

#include "app/account/model/AccountTexts.h"
#include "app/account/model/OpenAIModelCatalogClient.h"
#include "app/shell/settingsview/ConnectionFields.h"
#include "platform/text/Text.h"
#include "shared/engine/ErrorPresentation.h"
#include "shared/settings/ManagedCredentialSnapshot.h"

namespace quill {

namespace T = AccountPageTexts;

namespace {

// What the page says of a connection that passed its check but was not
// stored whole.
const BilingualText &notStoredText(VerifiedSave saved)
{
    switch (saved) {
    case VerifiedSave::storedInPart:
        return T::keyStoredInPart;
    case VerifiedSave::preferencesNotStored:
        return T::settingsNotStored;
    case VerifiedSave::preferencesStoredInPart:
        return T::settingsStoredInPart;
    case VerifiedSave::stored:
    case VerifiedSave::notStored:
        break;
    }
    return T::keyNotStored;
}

} // namespace

AccountCreditsPageModel::AccountCreditsPageModel(SettingsBinding<AISettings> &settings, QuillvaneAccountStore &store,
                                                 AccountPageServices services, MacCopy copy,
                                                 std::function<void(const AISettings &)> onConnectionVerified,
                                                 QObject *parent)
    : QObject(parent), m_settings(settings), m_store(store), m_services(std::move(services)), m_copy(std::move(copy)),
      m_onConnectionVerified(std::move(onConnectionVerified))
{
    // A page built again shows the check that passed for the own key as it
    // stands, as the overview does, also while the account road is chosen.
    if (ownKeyConfigured(m_settings.value(), context()) && LastConnectionStatus::get(context()) == true)
        m_connectionState = MacConnectionState::success(text(T::connected));
    m_settings.observe(this, [this](const AISettings &before, const AISettings &after) { settingsDidChange(before, after); });
    connect(&m_store, &QuillvaneAccountStore::fieldAssigned, this, [this](QuillvaneAccountStore::Field field) {
        // A flow somebody else starts (the window's bootstrap, the guide's
        // sign-in) reports elsewhere; one of ours is claimed once it started.
        if (field == QuillvaneAccountStore::Field::isBusy && m_store.isBusy())
            m_showsStoreOutcome = false;
        emit changed();
    });
}

AccountCreditsPageModel::~AccountCreditsPageModel()
{
    m_modelListWork.cancel();
}

// ---- page life ----

void AccountCreditsPageModel::appear()
{
    m_shown = true;
    appearanceTask(Self(this), m_appearance.begin());
    m_modelListID = modelListTaskID(m_settings.value());
    restartModelListTask();
}

void AccountCreditsPageModel::disappear()
{
    m_shown = false;
    m_appearance.reset();
    m_modelListWork.cancel();
    m_modelFetch.reset();
    m_isLoadingBYOKModels = false;
}

void AccountCreditsPageModel::applicationBecameActive()
{
    if (isSignedIn())
        startStoreFlow(&QuillvaneAccountStore::refreshBalance, false);
}

QCoro::Task<void> AccountCreditsPageModel::appearanceTask(Self self, RequestTicket ticket)
{
    const ConvertConfigStore configStore = self->context().configStore();
    const Clock &clock = self->context().clock;
    const ControlPlaneResult<bool> refreshed = co_await self->m_store.client().refreshConvertConfig(configStore, clock);
    if (!self || !ticket.isCurrent())
        co_return;
    // A failed refresh is dropped: the page goes on with the document it has.
    if (refreshed && *refreshed) {
        ++self->m_convertConfigRevision;
        emit self->changed();
    }
    if (self->isSignedIn()) {
        QCoro::Task<void> refresh = self->startStoreFlow(&QuillvaneAccountStore::refreshBalance, false);
        co_await refresh;
    }
}

// ---- page state ----

void AccountCreditsPageModel::setCopy(MacCopy copy)
{
    m_copy = std::move(copy);
    if (m_connectionState.kind == MacConnectionState::Kind::success)
        m_connectionState.text = text(T::connected);
    emit changed();
}

void AccountCreditsPageModel::setPresentedSheet(std::optional<MacServiceSheet> sheet)
{
    if (m_presentedSheet == sheet)
        return;
    m_presentedSheet = sheet;
    emit presentedSheetChanged();
    emit changed();
}

void AccountCreditsPageModel::toggleAccountDetails()
{
    m_isAccountExpanded = !m_isAccountExpanded;
    emit changed();
}

void AccountCreditsPageModel::setConnectionState(MacConnectionState state)
{
    m_connectionState = std::move(state);
    emit changed();
}

void AccountCreditsPageModel::setConfirmingDelete(bool confirming)
{
    if (m_isConfirmingDelete == confirming)
        return;
    m_isConfirmingDelete = confirming;
    emit confirmingDeleteChanged();
    emit changed();
}

// ---- settings changes ----

void AccountCreditsPageModel::settingsDidChange(const AISettings &before, const AISettings &after)
{
    if (before.activeProvider() != after.activeProvider()) {
        m_byokModels.clear();
        m_byokModelLoadError.reset();
    }
    // The account flows' messages belong to the account road: leaving it for
    // an own key ends them (a flow still running reports when it ends).
    if (before.serviceMode != after.serviceMode && after.serviceMode == ServiceMode::customKey && !m_store.isBusy() &&
        m_store.message()) {
        m_store.setMessage(std::nullopt);
        m_store.setMessageIsError(false);
    }
    if (ownKeyConnectionDiffers(before, after, context())) {
        m_connectionState = MacConnectionState::idle();
        LastConnectionStatus::clear(context());
        if (m_services.setLastConnectionOK)
            m_services.setLastConnectionOK(std::nullopt);
    }
    const std::optional<QString> listID = modelListTaskID(after);
    if (listID != m_modelListID) {
        m_modelListID = listID;
        // Whatever was fetched or waited for belongs to the old provider, URL or key.
        m_modelFetch.reset();
        m_isLoadingBYOKModels = false;
        if (m_shown)
            restartModelListTask();
    }
    emit changed();
}

// ---- the road ----

void AccountCreditsPageModel::chooseRoad(ServiceMode road)
{
    if (road == m_settings.value().serviceMode)
        return;
    m_roadChosen = true;
    m_settings.update([road](AISettings &settings) { settings.serviceMode = road; });
}

std::optional<QString> AccountCreditsPageModel::roadNotice() const
{
    if (!m_roadChosen)
        return std::nullopt;
    // The own key converts as the window's setup reads it: its check passed
    // and the keyring took the key, whatever a later check here said.
    const bool ownKeyConverts = ownKeyConfigured(m_settings.value(), context()) && LastConnectionStatus::get(context()) == true;
    return quill::roadNotice(m_settings.value().serviceMode, isSignedIn(), ownKeyConverts, m_copy);
}

std::optional<QString> AccountCreditsPageModel::ibusNotice() const
{
    if (!m_services.installation)
        return std::nullopt;
    const InputMethodInstallationState installation = m_services.installation();
    if (installation.is<InputMethodInstallationState::IbusNotRunning>())
        return text(T::ibusNotRunningNotice);
    if (installation.is<InputMethodInstallationState::IbusNotAnswering>())
        return text(T::ibusNotAnsweringNotice);
    return std::nullopt;
}

// ---- own-key model list ----

void AccountCreditsPageModel::restartModelListTask()
{
    // Plain delayed work rather than a sleeping task: nothing is left waiting
    // when the page goes before the wait ends.
    m_modelListWork.cancel();
    if (!m_modelListID)
        return;
    m_modelListWork = m_services.scheduler.postAfter(kModelListDebounce, [self = Self(this)] {
        if (self)
            loadModels(self, false);
    });
}

QCoro::Task<void> AccountCreditsPageModel::loadOwnKeyModels(bool presentPickerWhenLoaded)
{
    return loadModels(Self(this), presentPickerWhenLoaded);
}

QCoro::Task<void> AccountCreditsPageModel::loadModels(Self self, bool presentPickerWhenLoaded)
{
    const AISettings settings = self->m_settings.value();
    if (settings.serviceMode != ServiceMode::customKey)
        co_return;
    if (text::isBlank(settings.apiKey)) {
        self->m_byokModelLoadError = self->text(T::addKeyFirst);
        emit self->changed();
        co_return;
    }
    if (text::isBlank(settings.baseURL)) {
        self->m_byokModelLoadError = self->text(T::addBaseURLFirst);
        emit self->changed();
        co_return;
    }
    const RequestTicket ticket = self->m_modelFetch.begin();
    self->m_isLoadingBYOKModels = true;
    self->m_byokModelLoadError.reset();
    emit self->changed();

    const OpenAIModelCatalogClient client(settings, self->context(), self->m_services.ai.network.session);
    const ModelCatalogResult result = co_await client.fetchModelIDs(ticket.cancellation());
    // A fetch for a provider, URL or key that is no longer current, or one
    // cancelled with the page, writes nothing.
    if (!self || !ticket.isCurrent())
        co_return;
    if (!result) {
        self->m_byokModelLoadError = ErrorPresentation::of(result.error(), self->m_copy.picker()).message;
    } else if (result->isEmpty()) {
        self->m_byokModelLoadError = self->text(T::noModelsFound);
    } else {
        self->m_byokModels = *result;
        if (presentPickerWhenLoaded)
            self->setPresentedSheet(MacServiceSheet::models);
    }
    self->m_isLoadingBYOKModels = false;
    emit self->changed();
}

QStringList AccountCreditsPageModel::modelPickerModelIDs() const
{
    return quill::modelPickerModelIDs(m_settings.value(), m_byokModels);
}

bool AccountCreditsPageModel::isModelListButtonEnabled() const
{
    const AISettings &settings = m_settings.value();
    return !m_isLoadingBYOKModels && !text::isBlank(settings.apiKey) && !text::isBlank(settings.baseURL);
}

void AccountCreditsPageModel::openModelList()
{
    if (!m_byokModels.isEmpty()) {
        setPresentedSheet(MacServiceSheet::models);
        return;
    }
    loadModels(Self(this), true);
}

// ---- connection check ----

bool AccountCreditsPageModel::showsReplaceKey() const
{
    return !m_settings.value().apiKey.isEmpty() && !isKeyWaitingForKeyring();
}

bool AccountCreditsPageModel::isKeyWaitingForKeyring() const
{
    return m_services.isKeyNotStored && m_services.isKeyNotStored(m_settings.value());
}

bool AccountCreditsPageModel::isCheckEnabled() const
{
    return !m_isCheckRunning && m_settings.value().isConfigured(context());
}

void AccountCreditsPageModel::checkConnection()
{
    // One check at a time: the button is drawn out of use only a turn later,
    // and an edit during a check puts it back in view before the check ends.
    if (!isCheckEnabled())
        return;
    const AISettings checked = m_settings.value();
    const AISettings stored = AISettings::load(context());
    const BYOKProviderSet changed = checked.changedProviders(stored);
    m_isCheckRunning = true;
    setConnectionState(MacConnectionState::testing());
    connectionCheckTask(Self(this), checked, changed, m_services.ai);
}

QCoro::Task<void> AccountCreditsPageModel::connectionCheckTask(Self self, AISettings checked,
                                                               BYOKProviderSet changedProviders,
                                                               AIClientServices services)
{
    QCoro::Task<void> check =
        runConnectionCheck(self, std::move(checked), std::move(changedProviders), std::move(services));
    co_await std::move(check);
    if (!self)
        co_return;
    self->m_isCheckRunning = false;
    emit self->changed();
}

QCoro::Task<void> AccountCreditsPageModel::runConnectionCheck(Self self, AISettings checked,
                                                              BYOKProviderSet changedProviders,
                                                              AIClientServices services)
{
    const OpenAIResponsesClient client(checked, services);
    CompletionRequest request;
    request.instructions = QStringLiteral("Return OK only. Do not explain.");
    request.input = QStringLiteral("ping");
    request.maxOutputTokens = 64;
    request.temperature = 0;
    request.allowsReasoning = false;
    const CompletionResult result = co_await client.complete(std::move(request));
    if (!self)
        co_return;
    // The check speaks for the own key it checked, whichever road the user
    // looks at meanwhile.
    const bool stillCurrent = !ownKeyConnectionDiffers(self->m_settings.value(), checked, self->context());
    if (!result) {
        // An edit made during the check already set the page idle.
        if (stillCurrent)
            self->setConnectionState(MacConnectionState::failure(ErrorPresentation::of(result.error(), self->m_copy.picker()).message));
        co_return;
    }
    // The connection that passed is saved with whatever else changed
    // meanwhile (the mode too), so no other edit is reverted; success shows
    // only for the current fields.
    const AISettings verified = ConnectionFields::withConnectionOf(self->m_settings.value(), checked);
    if (const VerifiedSave saved = verified.saveVerified(changedProviders, self->context());
        saved != VerifiedSave::stored) {
        // Not stored, not set up: the typed key stays for the next check.
        if (self->m_services.setKeyNotStored)
            self->m_services.setKeyNotStored(checked);
        if (stillCurrent) {
            self->setConnectionState(MacConnectionState::failure(self->text(notStoredText(saved))));
            LastConnectionStatus::clear(self->context());
            if (self->m_services.setLastConnectionOK)
                self->m_services.setLastConnectionOK(std::nullopt);
        }
        co_return;
    }
    if (self->m_services.setKeyNotStored)
        self->m_services.setKeyNotStored(std::nullopt);
    if (self->m_onConnectionVerified)
        self->m_onConnectionVerified(verified);
    if (!stillCurrent)
        co_return;
    self->setConnectionState(MacConnectionState::success(self->text(T::connected)));
    LastConnectionStatus::set(true, self->context());
    if (self->m_services.setLastConnectionOK)
        self->m_services.setLastConnectionOK(true);
}

// ---- managed model ----

QList<ManagedModelOption> AccountCreditsPageModel::managedModelOptions() const
{
    return quill::managedModelOptions(context(), prefersChineseInterface(context()));
}

QString AccountCreditsPageModel::selectedManagedModelID() const
{
    return quill::selectedManagedModelID(m_settings.value(), context());
}

void AccountCreditsPageModel::selectManagedModel(const QString &modelID)
{
    const QString alias = managedAliasForModel(modelID, context());
    if (alias == m_settings.value().cardModel)
        return;
    m_settings.update([&alias](AISettings &settings) { settings.cardModel = alias; });
    if (isSignedIn())
        startStoreFlow(&QuillvaneAccountStore::refreshBalance, true);
}

// ---- account ----

bool AccountCreditsPageModel::showsStoreMessage() const
{
    const std::optional<QString> &message = m_store.message();
    return m_showsStoreOutcome && message && !message->isEmpty() && m_settings.value().serviceMode != ServiceMode::customKey;
}

template<class Result, class... Args>
QCoro::Task<Result> AccountCreditsPageModel::startStoreFlow(QCoro::Task<Result> (QuillvaneAccountStore::*flow)(Args...),
                                                           Args... args)
{
    // The store refuses a second flow: what it reports then is the running one's.
    const bool free = !m_store.isBusy();
    QCoro::Task<Result> started = (m_store.*flow)(args...);
    if (free)
        m_showsStoreOutcome = true;
    return started;
}

void AccountCreditsPageModel::startSignIn()
{
    startStoreFlow(&QuillvaneAccountStore::signIn);
}

void AccountCreditsPageModel::useOwnKeyInstead()
{
    m_settings.update([](AISettings &settings) { settings.serviceMode = ServiceMode::customKey; });
}

void AccountCreditsPageModel::startSignOut()
{
    signOutTask(QPointer<QuillvaneAccountStore>(&m_store), &m_services.analytics, m_settings.value(),
                startStoreFlow(&QuillvaneAccountStore::signOut));
}

QCoro::Task<void> AccountCreditsPageModel::signOutTask(QPointer<QuillvaneAccountStore> store,
                                                       ProductAnalytics *analytics, AISettings settings,
                                                       QCoro::Task<void> signOut)
{
    co_await signOut;
    // Recorded only when the sign-out ran (the store may have been busy).
    if (!store || store->sessionEmail())
        co_return;
    analytics->capture(ProductAnalyticsEvent::accountLogoutCompleted, ProductAnalyticsSurface::macApp, settings,
                       QStringLiteral("anonymous"));
    analytics->resetIdentity();
}

void AccountCreditsPageModel::confirmDelete()
{
    setConfirmingDelete(false);
    deleteTask(&m_services.analytics, startStoreFlow(&QuillvaneAccountStore::deleteAccount));
}

QCoro::Task<void> AccountCreditsPageModel::deleteTask(ProductAnalytics *analytics, QCoro::Task<bool> deletion)
{
    co_await deletion;
    // The local credentials are gone whatever the service answered.
    analytics->resetIdentity();
}

void AccountCreditsPageModel::refreshBalance()
{
    startStoreFlow(&QuillvaneAccountStore::refreshBalance, true);
}

bool AccountCreditsPageModel::hasUnexpiredCredential() const
{
    return hasUnexpiredManagedCredential(context());
}

void AccountCreditsPageModel::openURL(const QUrl &url)
{
    if (url.isValid())
        m_services.urlOpener.open(url);
}

} // namespace quill
