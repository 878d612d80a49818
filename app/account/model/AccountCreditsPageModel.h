#pragma once

#include "app/account/model/AccountPageRules.h"
#include "app/shell/installer/InputMethodInstallationState.h"
#include "app/shell/model/MacCopy.h"
#include "app/shell/model/SettingsBinding.h"
#include "platform/cancel/RequestGuard.h"
#include "platform/clock/Scheduler.h"
#include "platform/workspace/UrlOpener.h"
#include "shared/account/store/QuillvaneAccountStore.h"
#include "shared/engine/OpenAIResponsesClient.h"
#include "shared/settings/AISettings.h"
#include "shared/telemetry/ProductAnalytics.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace quill {

// The state of the own-key connection check.
struct MacConnectionState {
    enum class Kind { success, failure, idle, testing };
    Kind kind = Kind::idle;
    QString text; // "Connected", or the failure's message

    static MacConnectionState idle() { return {}; }
    static MacConnectionState testing() { return {Kind::testing, {}}; }
    static MacConnectionState success(QString text) { return {Kind::success, std::move(text)}; }
    static MacConnectionState failure(QString message) { return {Kind::failure, std::move(message)}; }
    bool operator==(const MacConnectionState &) const = default;
};

// Which picker sheet the page shows.
enum class MacServiceSheet { providers, models };

// What the account page needs of the program and of the window around it.
// References only; all outlive the page.
struct AccountPageServices {
    AIClientServices ai;          // the connection check's client; its context and transport
    Scheduler &scheduler;         // the model list's debounce
    ProductAnalytics &analytics;  // sign-out event, identity reset
    UrlOpener &urlOpener;         // plans and legal links
    // The window's record of the last connection result (the system state's
    // `lastConnectionOK`); absent means unknown.
    std::function<void(std::optional<bool>)> setLastConnectionOK;
    // The window's record of a key the keyring would not store (the system
    // state's `setKeyNotStored`, `isKeyNotStored`), kept past this page.
    // Without them no key counts as refused.
    std::function<void(const std::optional<AISettings> &)> setKeyNotStored = {};
    std::function<bool(const AISettings &)> isKeyNotStored = {};
    // Where the input method stands now (the system state's installation):
    // without IBus no application reaches it, whatever is set here. Without
    // it the page says nothing of IBus.
    std::function<InputMethodInstallationState()> installation = {};
};

// The Account & Credits page below its widgets: page state, the two tasks
// that run while the page is shown (configuration and balance refresh,
// debounced model list), the reactions to settings changes and window
// activation, the connection check and the account actions. Settings edits go
// through the window's binding, which saves them; account flows go through the
// store, which reports through its fields. Main thread only.
class AccountCreditsPageModel final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kModelListDebounce{600};

    AccountCreditsPageModel(SettingsBinding<AISettings> &settings, QuillvaneAccountStore &store,
                            AccountPageServices services, MacCopy copy,
                            std::function<void(const AISettings &)> onConnectionVerified, QObject *parent = nullptr);
    ~AccountCreditsPageModel() override;

    SettingsBinding<AISettings> &settings() const { return m_settings; }
    const AISettings &currentSettings() const { return m_settings.value(); }
    QuillvaneAccountStore &store() const { return m_store; }
    const MacCopy &copy() const { return m_copy; }
    // The window's language changed: the page's texts follow.
    void setCopy(MacCopy copy);
    const SettingsContext &context() const { return m_services.ai.context; }
    UrlOpener &urlOpener() const { return m_services.urlOpener; }

    // ---- page life ----

    // Shown: refreshes the configuration document (then the balance when
    // signed in) and starts the model-list wait for the current identifier.
    void appear();
    // Gone: the page's own tasks stop and their results are dropped.
    void disappear();
    // The window became active again: a balance refresh when signed in.
    void applicationBecameActive();

    // ---- page state ----

    const MacConnectionState &connectionState() const { return m_connectionState; }
    // The check moves it; previews set it directly.
    void setConnectionState(MacConnectionState state);
    const std::optional<MacServiceSheet> &presentedSheet() const { return m_presentedSheet; }
    void setPresentedSheet(std::optional<MacServiceSheet> sheet);
    const QStringList &byokModels() const { return m_byokModels; }
    bool isLoadingBYOKModels() const { return m_isLoadingBYOKModels; }
    // "Replace" beside the key: a key is entered and it is not one the
    // keyring would not store (that one waits in its field for the next check).
    bool showsReplaceKey() const;
    // The check of the key in the fields passed, but the keyring would not
    // store it: checking again, once it can, is what is left to do.
    bool isKeyWaitingForKeyring() const;
    const std::optional<QString> &byokModelLoadError() const { return m_byokModelLoadError; }
    bool isConfirmingDelete() const { return m_isConfirmingDelete; }
    bool isAccountExpanded() const { return m_isAccountExpanded; }
    void toggleAccountDetails();
    int convertConfigRevision() const { return m_convertConfigRevision; }

    // ---- the road ----

    // The source picker's choice: the service mode, written at once as a
    // radio group's choice is.
    void chooseRoad(ServiceMode road);
    // What the page tells after a road was chosen on it, while that road
    // cannot convert (`roadNotice` of the rules).
    std::optional<QString> roadNotice() const;
    // IBus does not run, or does not answer: nothing reaches the input
    // method until it does, and the pages that start it are named.
    std::optional<QString> ibusNotice() const;

    // ---- own-key model list ----

    // Fetches the provider's model list now. Writes nothing when the provider,
    // base URL or key changed meanwhile, or the page went away.
    QCoro::Task<void> loadOwnKeyModels(bool presentPickerWhenLoaded);
    QStringList modelPickerModelIDs() const;
    // The model field's list button: the picker at once when ids are known,
    // else a fetch that opens it when it finds some.
    void openModelList();
    bool isModelListButtonEnabled() const;

    // ---- connection check ----

    // Out of use while a check runs, also once an edit has ended its result.
    bool isCheckEnabled() const;
    // Starts the check of the settings as they are now, unless the button
    // would not take it; the task holds the page weakly, so a page closed
    // meanwhile gets nothing written.
    void checkConnection();

    // ---- managed model ----

    QList<ManagedModelOption> managedModelOptions() const;
    QString selectedManagedModelID() const;
    // Stores the picked model's alias; with a session, a forced balance refresh.
    void selectManagedModel(const QString &modelID);

    // ---- account ----

    // Whether the page shows the store's message: on the account road, and
    // only the outcome of a flow this page started (Sign In, a refresh, sign
    // out, deletion), never one that was there before it or another's.
    bool showsStoreMessage() const;
    void startSignIn();
    void useOwnKeyInstead();
    void startSignOut();
    void requestDelete() { setConfirmingDelete(true); }
    void cancelDelete() { setConfirmingDelete(false); }
    void confirmDelete();
    void refreshBalance();
    bool isSignedIn() const { return m_store.sessionEmail().has_value(); }
    bool hasUnexpiredCredential() const;
    void openURL(const QUrl &url);

signals:
    // Something the page shows changed (page state, settings or a store field).
    void changed();
    void presentedSheetChanged();
    void confirmingDeleteChanged();

private:
    using Self = QPointer<AccountCreditsPageModel>;

    static QCoro::Task<void> appearanceTask(Self self, RequestTicket ticket);
    static QCoro::Task<void> loadModels(Self self, bool presentPickerWhenLoaded);
    // The check, then the page takes checks again.
    static QCoro::Task<void> connectionCheckTask(Self self, AISettings checked, BYOKProviderSet changedProviders,
                                                 AIClientServices services);
    static QCoro::Task<void> runConnectionCheck(Self self, AISettings checked, BYOKProviderSet changedProviders,
                                                AIClientServices services);
    static QCoro::Task<void> signOutTask(QPointer<QuillvaneAccountStore> store, ProductAnalytics *analytics,
                                         AISettings settings, QCoro::Task<void> signOut);
    static QCoro::Task<void> deleteTask(ProductAnalytics *analytics, QCoro::Task<bool> deletion);

    // Starts one of the store's flows for this page, whose outcome it then shows.
    template<class Result, class... Args>
    QCoro::Task<Result> startStoreFlow(QCoro::Task<Result> (QuillvaneAccountStore::*flow)(Args...), Args... args);

    void settingsDidChange(const AISettings &before, const AISettings &after);
    void restartModelListTask();
    void setConfirmingDelete(bool confirming);
    QString text(const BilingualText &text) const { return m_copy.text(text); }

    SettingsBinding<AISettings> &m_settings;
    QuillvaneAccountStore &m_store;
    AccountPageServices m_services;
    MacCopy m_copy;
    std::function<void(const AISettings &)> m_onConnectionVerified;

    bool m_shown = false;
    MacConnectionState m_connectionState;
    // A check's task runs (the state may have gone idle for an edit meanwhile).
    bool m_isCheckRunning = false;
    std::optional<MacServiceSheet> m_presentedSheet;
    QStringList m_byokModels;
    bool m_isLoadingBYOKModels = false;
    std::optional<QString> m_byokModelLoadError;
    bool m_isConfirmingDelete = false;
    bool m_isAccountExpanded = false;
    int m_convertConfigRevision = 0;
    bool m_showsStoreOutcome = false;
    bool m_roadChosen = false;

    std::optional<QString> m_modelListID;
    RequestGuard m_appearance;
    // The debounced fetch of the list for the current identifier.
    ScheduledWork m_modelListWork;
    // Every fetch for the current identifier; reset when it changes, so a late
    // answer for an older provider, URL or key writes nothing.
    RequestGuard m_modelFetch;
};

} // namespace quill
