#pragma once

#include "platform/cancel/CancellationToken.h"
#include "platform/clock/Scheduler.h"
#include "platform/workspace/UrlOpener.h"
#include "shared/account/client/QuillvaneControlPlaneClient.h"
#include "shared/account/credentials/ManagedCredentials.h"
#include "shared/records/QuillvaneAccountOperation.h"
#include "shared/records/QuillvaneClientPolicy.h"
#include "shared/records/QuillvaneNativeSession.h"
#include "shared/records/QuillvaneWalletSummary.h"
#include "shared/account/store/AccountTexts.h"
#include "shared/resources/lexicon/LexiconCatalogItem.h"
#include "shared/resources/lexicon/LexiconPackStore.h"
#include "shared/settings/SettingsContext.h"
#include "shared/telemetry/CreditsBurnRate.h"
#include "shared/telemetry/ProductAnalytics.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

namespace quill {

// The settings application's account state and the flows that change it by
// talking to the control plane: bootstrap, device-code sign-in, balance
// refresh, sign-out, account deletion, and the language-pack catalogue and
// acquisition. One per settings window; every page observes this instance.
//
// A main-thread object. Every assignment of a published field emits
// `fieldAssigned` naming it, also when the value does not change, in the
// order the flows make them. The flows never fail towards their caller: each
// outcome ends up in the fields. One account flow runs at a time (`isBusy`
// silently refuses another); the pack flows use `languagePackBusyID`
// instead. A flow whose store is gone stops at its next step.
class QuillvaneAccountStore final : public QObject {
    Q_OBJECT

public:
    enum class Field {
        policy,
        sessionEmail,
        hasCompletedBootstrap,
        isBusy,
        operation,
        message,
        messageIsError,
        languagePackCatalog,
        languagePackBusyID,
        languagePackMessage,
        languagePackMessageIsError,
        wallet,
        deviceSignInCode,
    };
    Q_ENUM(Field)

    // The synced packs count as fresh this long after their last sync.
    static constexpr std::chrono::seconds kPackSyncMaxAge{3600};
    // The longest a device-code sign-in waits for approval.
    static constexpr std::chrono::seconds kMaxSignInWait{600};

    // Every service must outlive the store and the flows it starts. The
    // session shown at start comes from the keychain (none when unreadable):
    // `storedSession` is the keychain's answer for `KeychainItems::session`
    // where the owner has read it already; without it the store reads it.
    QuillvaneAccountStore(SettingsContext settings, Scheduler &scheduler, QuillvaneControlPlaneClient client,
                          LexiconPackStore packs, ProductAnalytics &analytics, UrlOpener &urlOpener,
                          std::optional<KeychainCopyResult> storedSession = std::nullopt, QObject *parent = nullptr);
    ~QuillvaneAccountStore() override;

    // ---- published fields ----

    const std::optional<QuillvaneClientPolicy> &policy() const { return m_policy; }
    void setPolicy(std::optional<QuillvaneClientPolicy> policy);
    const std::optional<QString> &sessionEmail() const { return m_sessionEmail; }
    void setSessionEmail(std::optional<QString> email);
    bool hasCompletedBootstrap() const { return m_hasCompletedBootstrap; }
    bool isBusy() const { return m_isBusy; }
    void setBusy(bool busy);
    const std::optional<QuillvaneAccountOperation> &operation() const { return m_operation; }
    void setOperation(std::optional<QuillvaneAccountOperation> operation);
    const std::optional<QString> &message() const { return m_message; }
    void setMessage(std::optional<QString> message);
    bool messageIsError() const { return m_messageIsError; }
    void setMessageIsError(bool isError);
    const QList<LexiconCatalogItem> &languagePackCatalog() const { return m_languagePackCatalog; }
    void setLanguagePackCatalog(QList<LexiconCatalogItem> catalog);
    const std::optional<QString> &languagePackBusyID() const { return m_languagePackBusyID; }
    // The pack flows set and clear it themselves; previews set it to show one running.
    void setLanguagePackBusyID(std::optional<QString> packId);
    const std::optional<QString> &languagePackMessage() const { return m_languagePackMessage; }
    void setLanguagePackMessage(std::optional<QString> message);
    bool languagePackMessageIsError() const { return m_languagePackMessageIsError; }
    void setLanguagePackMessageIsError(bool isError);
    const std::optional<QuillvaneWalletSummary> &wallet() const { return m_wallet; }
    // A present wallet also records a balance sample for the burn-rate estimate.
    void setWallet(std::optional<QuillvaneWalletSummary> wallet);
    const std::optional<QString> &deviceSignInCode() const { return m_deviceSignInCode; }
    void setDeviceSignInCode(std::optional<QString> code);

    const QuillvaneControlPlaneClient &client() const { return m_client; }

    // ---- update gates (read `policy` each time) ----

    bool isUpdateRequired() const;
    bool isUpdateAvailable() const;
    std::optional<QUrl> updateURL() const;

    // ---- flows ----

    // Client policy (kept in the keychain for the input method), configuration
    // document, packs when stale, then with a session and no required update:
    // the session, the wallet, the analytics identity and, when the wallet can
    // pay and the stored credential is missing or due, a new credential.
    QCoro::Task<void> bootstrap();
    // Device-code sign-in: shows the code, opens the verification page, polls
    // until approval, then stores the session and fetches wallet and credential.
    QCoro::Task<void> signIn();
    QCoro::Task<void> refreshBalance(bool forceAccess);
    // Both clear this machine first, then tell the service.
    QCoro::Task<void> signOut();
    // True when no account is left on the service as far as the store knows.
    QCoro::Task<bool> deleteAccount();
    QCoro::Task<void> refreshLanguagePackCatalog();
    // Buys the pack first when it is locked, then downloads, installs and
    // enables it and reloads the catalogue.
    QCoro::Task<void> acquireLanguagePack(LexiconCatalogItem item);

    // Ends a bootstrap run.
    void finishOperation();
    // Removes everything of the signed-in account from this machine: session,
    // credential, refresh token, synced packs, wallet, balance samples.
    void clearLocalCredentials();

signals:
    void fieldAssigned(QuillvaneAccountStore::Field field);

private:
    using Self = QPointer<QuillvaneAccountStore>;

    static QCoro::Task<void> bootstrapTask(Self self);
    static QCoro::Task<void> signInTask(Self self);
    static QCoro::Task<ControlPlaneResult<QuillvaneNativeSession>> pollForSession(Self self,
                                                                                QuillvaneDeviceCodeGrant grant);
    static QCoro::Task<ControlPlaneResult<void>> completeSignIn(Self self, QuillvaneNativeSession session);
    static QCoro::Task<void> refreshBalanceTask(Self self, bool forceAccess);
    static QCoro::Task<void> signOutTask(Self self);
    static QCoro::Task<bool> deleteAccountTask(Self self);
    static QCoro::Task<void> refreshCatalogTask(Self self);
    static QCoro::Task<void> acquireTask(Self self, LexiconCatalogItem item);
    static QCoro::Task<ControlPlaneResult<void>> acquireSteps(Self self, LexiconCatalogItem item);

    template<class T>
    void assign(T &member, T value, Field field)
    {
        member = std::move(value);
        emit fieldAssigned(field);
    }

    // The stored session; none when absent or unreadable.
    std::optional<QuillvaneNativeSession> readSession() const;
    QCoro::Task<ControlPlaneResult<void>> issueManagedCredential(QString sessionToken) const;
    // A stored credential that is missing, unreadable or due calls for a new one.
    bool needsNewCredential() const;
    void deleteCredentialAndRefreshToken();
    void failBootstrap(const ControlPlaneFailure &failure, bool answeredSessionRequest);
    void failSignIn(const ControlPlaneFailure &failure);
    void endSignIn();
    void endLanguagePackFlow(std::optional<QString> message, bool isError);
    QString text(const BilingualText &text) const { return m_settings.texts()(text); }

    SettingsContext m_settings;
    Scheduler &m_scheduler;
    QuillvaneControlPlaneClient m_client;
    LexiconPackStore m_packs;
    ProductAnalytics &m_analytics;
    UrlOpener &m_urlOpener;
    CreditsBurnRate m_burnRate;
    ManagedCredentials m_credentials;
    // Cancelled when the store goes, so that a sign-in stops waiting.
    CancellationToken m_lifetime;

    std::optional<QuillvaneClientPolicy> m_policy;
    std::optional<QString> m_sessionEmail;
    bool m_hasCompletedBootstrap = false;
    bool m_isBusy = false;
    std::optional<QuillvaneAccountOperation> m_operation;
    std::optional<QString> m_message;
    bool m_messageIsError = false;
    QList<LexiconCatalogItem> m_languagePackCatalog;
    std::optional<QString> m_languagePackBusyID;
    std::optional<QString> m_languagePackMessage;
    bool m_languagePackMessageIsError = false;
    std::optional<QuillvaneWalletSummary> m_wallet;
    std::optional<QString> m_deviceSignInCode;
};

} // namespace quill
