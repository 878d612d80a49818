/*
 * Runs the account flows as coroutines on a `Self` handle that tests false once the store is gone,
 * so it is tested after a wait before the store is touched again. Bootstrap, sign-in, balance,
 * sign-out and deletion exclude one another through `m_isBusy`; acquiring a language pack has its
 * own marker. The flows share the session in the keychain, take a wallet from the service and ask
 * `m_credentials` for a managed credential when the wallet is available. Results reach observers
 * through the field setters.
 */
#include "QuillvaneAccountStore.h"

#include "platform/http/HttpRequestPolicy.h"
#include "shared/account/client/ControlPlaneTexts.h"
#include "shared/settings/KeychainItemStore.h"
#include "shared/resources/lexicon/LexiconCatalog.h"

#include <algorithm>
#include <chrono>

namespace quill {

namespace {

using Store = QuillvaneAccountStore;
using Operation = QuillvaneAccountOperation;
using std::chrono::nanoseconds;

// Where the user approves the code: the server's complete address, or its
// address with the code as a query value. Opened only over https (plain http
// to this machine alone) and without user information, which only serves to
// dress another host up as ours ("https://account.example@evil.example/");
// anything else is treated like an address that does not parse: the code is
// still shown and polling goes on.
std::optional<QUrl> verificationPage(const QuillvaneDeviceCodeGrant &grant)
{
    // The code is percent-encoded so that it stays one query value: "AB&CD" is sent as "AB%26CD",
    // where a bare "&" would begin another parameter.
    const QString text = grant.verificationUriComplete.value_or(
        grant.verificationUri + QStringLiteral("?user_code=") + QString::fromLatin1(QUrl::toPercentEncoding(grant.userCode)));
    const QUrl url(text, QUrl::StrictMode);
    if (!mayCarryCredential(url) || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

// `settings` and `client` are moved from in this list, so the later members are built from
// `m_settings` and `m_client`, which must therefore be declared before them.
Store::QuillvaneAccountStore(SettingsContext settings, Scheduler &scheduler, QuillvaneControlPlaneClient client,
                             LexiconPackStore packs, ProductAnalytics &analytics, UrlOpener &urlOpener,
                             std::optional<KeychainCopyResult> storedSession, QObject *parent)
    : QObject(parent),
      m_settings(std::move(settings)),
      m_scheduler(scheduler),
      m_client(std::move(client)),
      m_packs(std::move(packs)),
      m_analytics(analytics),
      m_urlOpener(urlOpener),
      m_burnRate(m_settings.suites),
      m_credentials(m_settings.keychain, m_settings.clock, m_client),
      m_languagePackCatalog(lexicon::builtInCatalogItems())
{
    // A session the caller has already read is decoded without touching the keychain again. A
    // missing or unreadable one leaves the email empty and is not reported; no request is made
    // until `bootstrap`.
    const KeychainRead<QuillvaneNativeSession> session =
        storedSession ? keychainCodableOf<QuillvaneNativeSession>(*storedSession)
                      : readKeychainCodable<QuillvaneNativeSession>(m_settings.keychain, KeychainItems::session);
    if (session && *session)
        m_sessionEmail = (*session)->email;
}

Store::~QuillvaneAccountStore()
{
    // Ends the sleep in `pollForSession`, which waits on this token, so a sign-in does not stay
    // suspended for the rest of its interval.
    m_lifetime.cancel();
}

// ---- fields ----

void Store::setPolicy(std::optional<QuillvaneClientPolicy> policy) { assign(m_policy, std::move(policy), Field::policy); }
void Store::setSessionEmail(std::optional<QString> email) { assign(m_sessionEmail, std::move(email), Field::sessionEmail); }
void Store::setBusy(bool busy) { assign(m_isBusy, busy, Field::isBusy); }
void Store::setOperation(std::optional<Operation> operation) { assign(m_operation, operation, Field::operation); }
void Store::setMessage(std::optional<QString> message) { assign(m_message, std::move(message), Field::message); }
void Store::setMessageIsError(bool isError) { assign(m_messageIsError, isError, Field::messageIsError); }

void Store::setLanguagePackCatalog(QList<LexiconCatalogItem> catalog)
{
    assign(m_languagePackCatalog, std::move(catalog), Field::languagePackCatalog);
}

void Store::setLanguagePackBusyID(std::optional<QString> packId)
{
    assign(m_languagePackBusyID, std::move(packId), Field::languagePackBusyID);
}

void Store::setLanguagePackMessage(std::optional<QString> message)
{
    assign(m_languagePackMessage, std::move(message), Field::languagePackMessage);
}

void Store::setLanguagePackMessageIsError(bool isError)
{
    assign(m_languagePackMessageIsError, isError, Field::languagePackMessageIsError);
}

void Store::setWallet(std::optional<QuillvaneWalletSummary> wallet)
{
    // A present wallet is also a sample for the burn rate, even when its balance is the same as
    // before. Clearing the wallet records nothing.
    assign(m_wallet, std::move(wallet), Field::wallet);
    if (m_wallet)
        m_burnRate.record(m_wallet->balanceCredits, m_settings.clock.now());
}

void Store::setDeviceSignInCode(std::optional<QString> code)
{
    assign(m_deviceSignInCode, std::move(code), Field::deviceSignInCode);
}

bool Store::isUpdateRequired() const
{
    // While no policy is known this is false, so an unknown policy does not hold back a
    // credential.
    return m_policy && m_policy->status == QuillvaneClientPolicyStatus::updateRequired;
}

bool Store::isUpdateAvailable() const
{
    return m_policy && m_policy->status == QuillvaneClientPolicyStatus::updateAvailable;
}

std::optional<QUrl> Store::updateURL() const
{
    // Given for any known policy, whatever its status; callers that offer an update must ask the
    // status separately.
    return m_policy ? std::optional<QUrl>(m_policy->updateURL) : std::nullopt;
}

// ---- shared steps ----

std::optional<QuillvaneNativeSession> Store::readSession() const
{
    // A failed read and an absent session both come back as no session. Flows that clear local
    // data on "no session" therefore do so after a failed read as well.
    const KeychainRead<QuillvaneNativeSession> session = readKeychainCodable<QuillvaneNativeSession>(
        m_settings.keychain, KeychainItems::session);
    return session ? *session : std::nullopt;
}

QCoro::Task<ControlPlaneResult<void>> Store::issueManagedCredential(QString sessionToken) const
{
    // The update flag is read at the moment of the call; a policy that arrives while the request
    // runs does not change it.
    return m_credentials.issueManagedCredential(std::move(sessionToken), isUpdateRequired());
}

bool Store::needsNewCredential() const
{
    const KeychainRead<ManagedInferenceCredential> stored = readKeychainCodable<ManagedInferenceCredential>(
        m_settings.keychain, KeychainItems::managedInference);
    // An unreadable or missing credential counts as due, and so does one whose time is exactly
    // now: with a refresh time of 12:00:00 the answer turns true at 12:00:00, not a moment later.
    return !stored || !*stored || (*stored)->refreshAfter <= m_settings.clock.now();
}

void Store::deleteCredentialAndRefreshToken()
{
    // The two go together: with the refresh token left behind, the background renewal could obtain
    // a credential again.
    deleteKeychainItem(m_settings.keychain, KeychainItems::managedInference);
    deleteKeychainItem(m_settings.keychain, KeychainItems::credentialRefresh);
}

void Store::finishOperation()
{
    // Failed and successful bootstraps both end here, so the completed flag means that an attempt
    // has ended, not that it succeeded.
    setOperation(std::nullopt);
    setBusy(false);
    assign(m_hasCompletedBootstrap, true, Field::hasCompletedBootstrap);
}

void Store::clearLocalCredentials()
{
    // Leaves the policy, the message and the busy state alone, so a flow can call this midway and
    // still report its own outcome. The pack catalog falls back to the built-in items because the
    // synced packs are reset as well.
    deleteKeychainItem(m_settings.keychain, KeychainItems::session);
    deleteCredentialAndRefreshToken();
    m_packs.resetSyncedPacks();
    setLanguagePackCatalog(lexicon::builtInCatalogItems());
    setLanguagePackMessage(std::nullopt);
    setLanguagePackMessageIsError(false);
    setSessionEmail(std::nullopt);
    setWallet(std::nullopt);
    // Without this the next account's balances would be measured against those of the one that
    // just left.
    m_burnRate.reset();
}

// ---- bootstrap ----

void Store::failBootstrap(const ControlPlaneFailure &failure, bool answeredSessionRequest)
{
    // Only the service's verdict on the session ends it; a 401 to a request
    // without the session (the client policy) is that request's failure.
    if (answeredSessionRequest && isServerError(failure, 401))
        clearLocalCredentials();
    setMessage(describe(failure, m_settings.texts()));
    setMessageIsError(true);
    finishOperation();
}

QCoro::Task<void> Store::bootstrap()
{
    return bootstrapTask(this);
}

QCoro::Task<void> Store::bootstrapTask(Self self)
{
    // Test and set happen with no wait between them, so on the main thread a second flow cannot
    // slip in. A call made while busy is dropped without a message.
    if (self->m_isBusy)
        co_return;
    self->setBusy(true);
    self->setOperation(Operation::bootstrapping);
    // A copy in the coroutine's own frame, so the client outlives the store while a request is
    // under way.
    const QuillvaneControlPlaneClient client = self->m_client;

    const ControlPlaneResult<QuillvaneClientPolicy> policy = co_await client.fetchClientPolicy();
    if (!self)
        co_return;
    if (!policy) {
        self->failBootstrap(policy.error(), false);
        co_return;
    }
    // Set before the save below: if the keychain refuses the policy, this process still acts on it
    // although bootstrap fails.
    self->setPolicy(*policy);
    if (const KeychainWrite saved = saveKeychainCodable(self->m_settings.keychain, KeychainItems::clientPolicy, *policy);
        !saved) {
        self->failBootstrap(controlPlaneFailure(saved.error()), false);
        co_return;
    }

    // Best effort: the document and the packs keep what was stored before.
    (void)co_await client.refreshConvertConfig(self->m_settings.configStore(), self->m_settings.clock);
    if (!self)
        co_return;
    // Packs are fetched for signed-out users too, just without a bearer. A failed fetch does not
    // stop bootstrap, and the fresh check lets a recent sync stand without a request.
    if (!self->m_packs.isSyncFresh(self->m_settings.clock.now(), kPackSyncMaxAge)) {
        std::optional<QString> bearer;
        if (const std::optional<QuillvaneNativeSession> session = self->readSession())
            bearer = session->token;
        const ControlPlaneResult<QList<LexiconSyncPack>> packs = co_await client.fetchLexiconSync(bearer);
        if (!self)
            co_return;
        if (packs)
            self->m_packs.saveSyncedPacks(*packs);
    }

    // Stops before the session is checked. The session itself stays stored, so the user need not
    // sign in again after updating.
    if (self->isUpdateRequired()) {
        self->deleteCredentialAndRefreshToken();
        self->finishOperation();
        co_return;
    }
    // Read again instead of reusing the copy from the pack sync, which was taken before a wait and
    // only when a sync was due.
    const std::optional<QuillvaneNativeSession> session = self->readSession();
    if (!session) {
        self->setSessionEmail(std::nullopt);
        self->finishOperation();
        co_return;
    }
    const QString token = session->token;

    const TextPicker texts = self->m_settings.texts();
    const ControlPlaneResult<BetterAuthUser> user = co_await client.fetchCurrentSession(token, texts);
    if (!self)
        co_return;
    // True marks this as an answer about the session, so a 401 here clears the local credentials.
    // Failures of the keychain writes pass false.
    if (!user) {
        self->failBootstrap(user.error(), true);
        co_return;
    }
    // The token stays the same; email and user id are replaced by what the service just answered,
    // so a changed address reaches the stored session.
    const QuillvaneNativeSession renewed{token, user->email, user->id};
    if (const KeychainWrite saved = saveKeychainCodable(self->m_settings.keychain, KeychainItems::session, renewed);
        !saved) {
        self->failBootstrap(controlPlaneFailure(saved.error()), false);
        co_return;
    }
    self->m_analytics.identify(user->id);
    self->setSessionEmail(user->email);

    const ControlPlaneResult<QuillvaneWalletSummary> wallet = co_await client.fetchWallet(token);
    if (!self)
        co_return;
    if (!wallet) {
        self->failBootstrap(wallet.error(), true);
        co_return;
    }
    self->setWallet(*wallet);

    // An empty or overdrawn wallet issues nothing, and a credential that is not yet due is kept,
    // so an ordinary start makes no issue request.
    if (wallet->walletStatus == QuillvaneWalletStatus::available && self->needsNewCredential()) {
        const ControlPlaneResult<void> issued = co_await self->issueManagedCredential(token);
        if (!self)
            co_return;
        if (!issued) {
            self->failBootstrap(issued.error(), true);
            co_return;
        }
    }
    self->setMessage(std::nullopt);
    self->setMessageIsError(false);
    self->finishOperation();
}

// ---- sign-in ----

void Store::failSignIn(const ControlPlaneFailure &failure)
{
    // Clears nothing that was stored: when the failure comes after `completeSignIn` saved the
    // session, the user is signed in and sees the error.
    setMessage(describe(failure, m_settings.texts()));
    setMessageIsError(true);
    endSignIn();
}

void Store::endSignIn()
{
    // The code goes first, so it is no longer shown when the busy flag drops and a new sign-in may
    // start.
    setDeviceSignInCode(std::nullopt);
    setOperation(std::nullopt);
    setBusy(false);
}

QCoro::Task<void> Store::signIn()
{
    return signInTask(this);
}

QCoro::Task<void> Store::signInTask(Self self)
{
    if (self->m_isBusy)
        co_return;
    self->setBusy(true);
    self->setOperation(Operation::requestingCode);
    self->setMessage(std::nullopt);
    self->setMessageIsError(false);

    const ControlPlaneResult<QuillvaneDeviceCodeGrant> grant = co_await self->m_client.requestDeviceCode();
    if (!self)
        co_return;
    if (!grant) {
        self->failSignIn(grant.error());
        co_return;
    }
    // Published before the page is opened, so the user can still confirm it by hand when
    // `verificationPage` yields no address.
    self->setDeviceSignInCode(grant->userCode);
    if (const std::optional<QUrl> page = verificationPage(*grant))
        self->m_urlOpener.open(*page);
    self->setOperation(Operation::signingIn);

    const ControlPlaneResult<QuillvaneNativeSession> session = co_await pollForSession(self, *grant);
    // Tested before the result is looked at, because a flow whose store is gone returns a
    // placeholder.
    if (!self)
        co_return;
    if (!session) {
        self->failSignIn(session.error());
        co_return;
    }
    const ControlPlaneResult<void> completed = co_await completeSignIn(self, *session);
    if (!self)
        co_return;
    if (!completed) {
        self->failSignIn(completed.error());
        co_return;
    }
    self->setMessage(std::nullopt);
    self->setMessageIsError(false);
    self->endSignIn();
}

// Waits, asks whether the code was approved, and repeats until there is a token, an error or no
// time left. The first request comes after one interval, not at once. An approved token is
// exchanged for the user's details, so the caller receives a complete session.
QCoro::Task<ControlPlaneResult<QuillvaneNativeSession>> Store::pollForSession(Self self, QuillvaneDeviceCodeGrant grant)
{
    using std::chrono::seconds;
    const QuillvaneControlPlaneClient client = self->m_client;
    const Clock &clock = self->m_settings.clock;
    Scheduler &scheduler = self->m_scheduler;
    const CancellationToken lifetime = self->m_lifetime;
    const auto expired = [&self] {
        return ControlPlaneFailure(QuillvaneControlPlaneError::server(
            408, QStringLiteral("expired_token"), self->text(ControlPlaneTexts::signInCodeExpired)));
    };
    // What a flow whose store went away ends with; nobody reads it.
    const auto gone = [] { return ControlPlaneFailure(QuillvaneControlPlaneError::invalidResponse()); };
    // Both bounded before any arithmetic: the wait never exceeds 600 s.
    const qint64 longest = kMaxSignInWait.count();
    // With a limit of 600, a lifetime of 900 s counts as 600. Zero or a negative lifetime gives a
    // deadline that has already passed, so the loop ends as expired without a request. An interval
    // of 0 becomes 1 s, which keeps the loop from spinning.
    const nanoseconds deadline = clock.uptime() + seconds(std::clamp<qint64>(grant.expiresIn, -1, longest));
    const nanoseconds interval = seconds(std::clamp<qint64>(grant.interval, 1, longest));

    for (;;) {
        const nanoseconds left = deadline - clock.uptime();
        if (left <= nanoseconds::zero())
            co_return std::unexpected(expired());
        // Rounded up so that the last sleep does not wake early: with 2.0004 s left it lasts 2001
        // ms, while 2000 ms would end 0.4 ms before the deadline and allow one more request.
        const bool waited =
            co_await scheduler.sleep(std::chrono::ceil<std::chrono::milliseconds>(std::min(interval, left)), lifetime);
        // Must come before `expired`, which reads its text through the store.
        if (!waited || !self)
            co_return std::unexpected(gone());
        // A wait cut short by the deadline ends here: the code has expired.
        if (clock.uptime() >= deadline)
            co_return std::unexpected(expired());

        const TextPicker texts = self->m_settings.texts();
        const ControlPlaneResult<std::optional<QString>> token = co_await client.pollDeviceToken(grant.deviceCode, texts);
        if (!self)
            co_return std::unexpected(gone());
        // Any error ends the sign-in. Success without a token means that the code is not approved
        // yet, and the loop goes on with the same interval.
        if (!token)
            co_return std::unexpected(token.error());
        if (!*token)
            continue;

        // The store is not needed from here on, so it is not tested after this wait; the caller
        // does that.
        const ControlPlaneResult<BetterAuthUser> user = co_await client.fetchCurrentSession(**token, texts);
        if (!user)
            co_return std::unexpected(user.error());
        co_return QuillvaneNativeSession{**token, user->email, user->id};
    }
}

QCoro::Task<ControlPlaneResult<void>> Store::completeSignIn(Self self, QuillvaneNativeSession session)
{
    KeychainStore &keychain = self->m_settings.keychain;
    // A refresh token of an earlier account must not renew this one's credential.
    deleteKeychainItem(keychain, KeychainItems::credentialRefresh);
    // Saved before the wallet is requested, so a failure further down leaves the user signed in
    // and a later balance refresh can obtain the credential.
    if (const KeychainWrite saved = saveKeychainCodable(keychain, KeychainItems::session, session);
        !saved)
        co_return std::unexpected(controlPlaneFailure(saved.error()));
    self->m_analytics.identify(session.userID.value_or(QString()));
    self->setSessionEmail(session.email);
    self->setOperation(Operation::refreshingAccess);

    const ControlPlaneResult<QuillvaneWalletSummary> wallet = co_await self->m_client.fetchWallet(session.token);
    // Success is only a filler here: `signInTask` tests the store before it reads the result.
    if (!self)
        co_return {};
    if (!wallet)
        co_return std::unexpected(wallet.error());
    self->setWallet(*wallet);
    // Signing in succeeds without a credential when the wallet is empty or overdrawn.
    if (wallet->walletStatus != QuillvaneWalletStatus::available)
        co_return {};
    co_return co_await self->issueManagedCredential(session.token);
}

// ---- balance, sign-out, deletion ----

QCoro::Task<void> Store::refreshBalance(bool forceAccess)
{
    return refreshBalanceTask(this, forceAccess);
}

QCoro::Task<void> Store::refreshBalanceTask(Self self, bool forceAccess)
{
    // Checked before the busy flag, so a signed-out user is told to sign in even while another
    // flow runs.
    const std::optional<QuillvaneNativeSession> session = self->readSession();
    if (!session) {
        self->setMessage(self->text(AccountTexts::signInFirst));
        self->setMessageIsError(true);
        co_return;
    }
    if (self->m_isBusy)
        co_return;
    self->setBusy(true);
    self->setOperation(Operation::refreshingBalance);
    self->setMessage(std::nullopt);
    self->setMessageIsError(false);
    // Taken before `setWallet` overwrites it. With no earlier wallet there is nothing to compare,
    // and the increase test below is false.
    const std::optional<qint64> previousBalance =
        self->m_wallet ? std::optional<qint64>(self->m_wallet->balanceCredits) : std::nullopt;

    // Unlike bootstrap, a 401 here is shown as a message and leaves the session stored. Uses the
    // store, so it may be called only after `self` was tested.
    const auto fail = [&self](const ControlPlaneFailure &failure) {
        self->setMessage(describe(failure, self->m_settings.texts()));
        self->setMessageIsError(true);
        self->setOperation(std::nullopt);
        self->setBusy(false);
    };

    const ControlPlaneResult<QuillvaneWalletSummary> wallet = co_await self->m_client.fetchWallet(session->token);
    if (!self)
        co_return;
    if (!wallet) {
        fail(wallet.error());
        co_return;
    }
    self->setWallet(*wallet);
    // 100 to 150 counts as an increase, 100 to 100 does not. An increase issues a new credential
    // even when the stored one is not yet due.
    const bool balanceIncreased = previousBalance && *previousBalance < wallet->balanceCredits;
    if (wallet->walletStatus == QuillvaneWalletStatus::available
        && (forceAccess || balanceIncreased || self->needsNewCredential())) {
        self->setOperation(Operation::refreshingAccess);
        const ControlPlaneResult<void> issued = co_await self->issueManagedCredential(session->token);
        if (!self)
            co_return;
        if (!issued) {
            fail(issued.error());
            co_return;
        }
    }
    self->setMessage(std::nullopt);
    self->setMessageIsError(false);
    self->setOperation(std::nullopt);
    self->setBusy(false);
}

QCoro::Task<void> Store::signOut()
{
    return signOutTask(this);
}

QCoro::Task<void> Store::signOutTask(Self self)
{
    const std::optional<QuillvaneNativeSession> session = self->readSession();
    // Whatever is left from an earlier account is removed even while another flow is busy, and no
    // message is set.
    if (!session) {
        self->clearLocalCredentials();
        co_return;
    }
    if (self->m_isBusy)
        co_return;
    self->setBusy(true);
    self->setOperation(Operation::signingOut);
    self->setMessage(std::nullopt);
    self->setMessageIsError(false);
    // Done before the request, so being offline cannot keep the credentials on this machine. The
    // local `session` still holds the token that the revocation needs.
    self->clearLocalCredentials();

    const ControlPlaneResult<void> revoked = co_await self->m_client.revokeSession(session->token);
    if (!self)
        co_return;
    self->setMessage(self->text(revoked ? AccountTexts::signedOut : AccountTexts::revocationFailed));
    self->setMessageIsError(!revoked);
    self->setOperation(std::nullopt);
    self->setBusy(false);
}

QCoro::Task<bool> Store::deleteAccount()
{
    return deleteAccountTask(this);
}

// True when the service confirmed the deletion or no session was found; false when another flow is
// busy or the request failed. After a failure the local credentials are gone all the same, so a
// retry needs a new sign-in.
QCoro::Task<bool> Store::deleteAccountTask(Self self)
{
    const std::optional<QuillvaneNativeSession> session = self->readSession();
    if (!session) {
        self->clearLocalCredentials();
        co_return true;
    }
    if (self->m_isBusy)
        co_return false;
    self->setBusy(true);
    self->setOperation(Operation::deletingAccount);
    self->setMessage(std::nullopt);
    self->setMessageIsError(false);
    self->clearLocalCredentials();

    const ControlPlaneResult<void> deleted = co_await self->m_client.deleteUser(session->token);
    // The answer lives in this coroutine, so the caller still gets it when the store is gone.
    if (!self)
        co_return bool(deleted);
    self->setMessage(self->text(deleted ? AccountTexts::accountDeleted : AccountTexts::deletionNotConfirmed));
    self->setMessageIsError(!deleted);
    self->setOperation(std::nullopt);
    self->setBusy(false);
    co_return bool(deleted);
}

// ---- language packs ----

void Store::endLanguagePackFlow(std::optional<QString> message, bool isError)
{
    // Message and error flag are in place before the busy marker clears, so whoever reacts to the
    // marker finds the outcome already set.
    setLanguagePackMessage(std::move(message));
    setLanguagePackMessageIsError(isError);
    assign(m_languagePackBusyID, std::optional<QString>(), Field::languagePackBusyID);
}

QCoro::Task<void> Store::refreshLanguagePackCatalog()
{
    return refreshCatalogTask(this);
}

QCoro::Task<void> Store::refreshCatalogTask(Self self)
{
    // The catalog can be read without a session, so the bearer is optional and a signed-out user
    // gets no error.
    std::optional<QString> bearer;
    if (const std::optional<QuillvaneNativeSession> session = self->readSession())
        bearer = session->token;
    const ControlPlaneResult<QList<LexiconCatalogItem>> rows = co_await self->m_client.fetchLanguagePackCatalog(bearer);
    if (!self)
        co_return;
    if (rows) {
        self->setLanguagePackCatalog(lexicon::mergedCatalog(*rows));
        self->setLanguagePackMessage(std::nullopt);
    } else {
        // A notice, not an error: the built-in packs are still there.
        self->setLanguagePackCatalog(lexicon::mergedCatalog(self->m_languagePackCatalog));
        self->setLanguagePackMessage(self->text(AccountTexts::catalogUnavailable));
    }
    self->setLanguagePackMessageIsError(false);
}

QCoro::Task<void> Store::acquireLanguagePack(LexiconCatalogItem item)
{
    return acquireTask(this, std::move(item));
}

QCoro::Task<void> Store::acquireTask(Self self, LexiconCatalogItem item)
{
    // Separate from `m_isBusy`: one pack at a time, but a pack may be acquired while an account
    // flow runs.
    if (self->m_languagePackBusyID)
        co_return;
    // Copies the id, since `item` is moved into the steps below.
    self->assign(self->m_languagePackBusyID, std::optional<QString>(item.packId), Field::languagePackBusyID);
    self->setLanguagePackMessage(std::nullopt);
    self->setLanguagePackMessageIsError(false);

    const ControlPlaneResult<void> acquired = co_await acquireSteps(self, std::move(item));
    if (!self)
        co_return;
    if (acquired)
        self->endLanguagePackFlow(std::nullopt, false);
    else
        self->endLanguagePackFlow(describe(acquired.error(), self->m_settings.texts()), true);
}

// Everything after the busy marker is set; a failure leaves what earlier steps
// did in place (a purchase stays bought, a pack installed stays installed).
QCoro::Task<ControlPlaneResult<void>> Store::acquireSteps(Self self, LexiconCatalogItem item)
{
    const QuillvaneControlPlaneClient client = self->m_client;
    const std::optional<QuillvaneNativeSession> session = self->readSession();
    const std::optional<QString> bearer = session ? std::optional<QString>(session->token) : std::nullopt;

    // A locked pack is bought first, which needs a session; an unlocked one goes straight to the
    // download, with or without a bearer.
    if (!item.unlocked) {
        // Built in the shape of a service error so that `acquireTask` can describe it like any
        // other; no request was sent.
        if (!session)
            co_return std::unexpected(QuillvaneControlPlaneError::server(
                401, QStringLiteral("authentication_required"), self->text(AccountTexts::signInFirst)));
        const ControlPlaneResult<void> bought = co_await client.purchaseLanguagePack(item.packId, session->token);
        if (!self || !bought)
            co_return bought;
        // Bought packs change what the credential may do: issue it anew.
        self->deleteCredentialAndRefreshToken();
        const ControlPlaneResult<QuillvaneWalletSummary> wallet = co_await client.fetchWallet(session->token);
        // A wallet that did arrive means the store is gone, and the empty success is then not
        // read. A failure here ends the flow with the old credential already deleted.
        if (!self || !wallet)
            co_return wallet ? ControlPlaneResult<void>() : std::unexpected(wallet.error());
        self->setWallet(*wallet);
        if (wallet->walletStatus == QuillvaneWalletStatus::available) {
            // With the refresh token deleted above, this issue also obtains a new one. When the
            // wallet is not available the step is skipped and the bought pack is still downloaded.
            const ControlPlaneResult<void> issued = co_await self->issueManagedCredential(session->token);
            if (!self || !issued)
                co_return issued;
        }
    }

    const ControlPlaneResult<LexiconSyncPack> pack = co_await client.downloadLanguagePack(item.packId, bearer);
    if (!self || !pack)
        co_return pack ? ControlPlaneResult<void>() : std::unexpected(pack.error());
    // Installed before the catalog is read again, so a failed catalog request does not cost the
    // user the pack.
    self->m_packs.installSyncedPack(*pack);

    const ControlPlaneResult<QList<LexiconCatalogItem>> rows = co_await client.fetchLanguagePackCatalog(bearer);
    if (!self || !rows)
        co_return rows ? ControlPlaneResult<void>() : std::unexpected(rows.error());
    self->setLanguagePackCatalog(lexicon::mergedCatalog(*rows));
    co_return {};
}

} // namespace quill
