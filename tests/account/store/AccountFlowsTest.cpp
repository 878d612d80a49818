/*
 * Runs the account store's balance refresh, sign-out and account deletion against a loopback
 * control plane and a fake keychain, and checks the message, wallet and stored items each leaves
 * behind. A balance refresh reads the wallet and then may request a credential. Sign-out and
 * deletion clear the machine before they wait for the service, so a lost connection changes the
 * message but not the local result. Setting busy by hand stands for another flow that is still
 * running.
 */
#include "tests/account/store/AccountStoreFixture.h"
#include "shared/resources/lexicon/LexiconCatalog.h"

namespace quill::test {
namespace {

using Field = QuillvaneAccountStore::Field;
using Op = FakeKeychainStore::Operation;
using Status = QuillvaneWalletStatus;

class AccountFlowsTest : public AccountStoreFixture {
protected:
    // Opens the session on the service and stores its token locally, since the flows need both.
    // The token is returned so that a test can ask the service about it after the local copy is
    // gone.
    QString signedIn()
    {
        const QString token = controlPlane.startSession(QStringLiteral("user-1"));
        storeSession(token);
        return token;
    }

    // Looks at local state alone, so it holds whether or not the service answered. Tests check the
    // message and the service's side themselves.
    void expectSignedOutLocally()
    {
        EXPECT_FALSE(storedSession());
        EXPECT_FALSE(storedCredential());
        EXPECT_FALSE(storedRefreshToken());
        EXPECT_EQ(store().sessionEmail(), std::nullopt);
        EXPECT_EQ(store().wallet(), std::nullopt);
        EXPECT_EQ(store().languagePackCatalog(), lexicon::builtInCatalogItems());
    }
};

TEST_F(AccountFlowsTest, ABalanceRefreshWhileSignedOutAsksToSignInEvenDuringAnotherFlow)
{
    store().setBusy(true);
    // The session check comes before the busy check, otherwise this call would end silently. It
    // shows its message without resetting the busy state that belongs to the other flow.
    drive(store().refreshBalance(true));
    EXPECT_EQ(store().message(), QStringLiteral("Sign in first."));
    EXPECT_TRUE(store().messageIsError());
    EXPECT_TRUE(store().isBusy()) << "the running flow's state is left alone";
    EXPECT_EQ(controlPlane.server().receivedCount(), 0);

    // With a session, the running flow keeps it out.
    signedIn();
    // Emptied so that the check below covers the second refresh alone.
    assigned.clear();
    drive(store().refreshBalance(true));
    EXPECT_TRUE(assigned.isEmpty());
    EXPECT_EQ(controlPlane.server().receivedCount(), 0);
}

TEST_F(AccountFlowsTest, ACredentialIsRequestedWhenTheWalletPaysAndSomethingCallsForIt)
{
    struct Case {
        const char *name;
        std::optional<qint64> previousBalance; // none: no wallet held
        qint64 newBalance;
        std::optional<int> refreshAfterMinutes; // none: nothing stored
        bool force;
        bool requested;
    };
    // A request needs a balance above zero plus one reason: force, a rise over the wallet held
    // before, or a credential that is due or missing. So 100 to 150 requests one and 100 to 90
    // does not. With no earlier wallet there is nothing to compare, and 150 is no rise. At 0 or
    // -5, even force together with a missing credential is not enough.
    const Case cases[] = {
        {"balance went up", 100, 150, 30, false, true},
        {"balance unchanged", 100, 100, 30, false, false},
        {"balance went down", 100, 90, 30, false, false},
        {"no wallet held before", std::nullopt, 150, 30, false, false},
        {"forced", 100, 100, 30, true, true},
        {"forced but overdrawn", 100, -5, std::nullopt, true, false},
        {"forced but empty", 100, 0, std::nullopt, true, false},
        {"credential due", 100, 100, -1, false, true},
        {"no credential", 100, 100, std::nullopt, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Store, stored credential and request log would otherwise carry over from the previous
        // case and change its outcome or its count.
        dropStore();
        keychain.remove(AccountItems::credential());
        controlPlane.server().clearReceived();
        signedIn();
        controlPlane.setBalance(QStringLiteral("user-1"), c.newBalance);
        // The expiry is five minutes in the past in every case that stores a credential. "Balance
        // unchanged" still expects no request, so refresh-after is what makes a credential due,
        // not the expiry.
        if (c.refreshAfterMinutes)
            storeCredential(QStringLiteral("k"), minutesFromNow(*c.refreshAfterMinutes), minutesFromNow(-5));
        if (c.previousBalance)
            store().setWallet(QuillvaneWalletSummary{1, *c.previousBalance, Status::available});
        drive(store().refreshBalance(c.force));
        EXPECT_EQ(credentialRequests(), c.requested ? 1 : 0);
        EXPECT_EQ(store().wallet()->balanceCredits, c.newBalance);
        EXPECT_EQ(store().message(), std::nullopt);
        EXPECT_EQ(store().operation(), std::nullopt);
        EXPECT_FALSE(store().isBusy());
    }
}

TEST_F(AccountFlowsTest, AnUnreadableCredentialCountsAsMissing)
{
    signedIn();
    // Lacks most fields and does not decode. Nothing is forced and no wallet was held, so the
    // unreadable item is the sole reason for the request.
    keychain.seed(AccountItems::credential(), R"({"api_key":"k"})");
    drive(store().refreshBalance(false));
    EXPECT_EQ(credentialRequests(), 1);
    EXPECT_TRUE(storedCredential());
}

TEST_F(AccountFlowsTest, BalanceRefreshFailuresShowTheirTextAndSignNobodyOut)
{
    signedIn();
    const QuillvaneWalletSummary held{1, 100, Status::available};
    store().setWallet(held);
    // A 401 on the wallet is shown like any other failure, with the service's text. The session
    // and the wallet held before stay, so one refused read does not sign the user out.
    controlPlane.failNext("GET", "/v1/wallet", ScriptedAnswer::json(401, R"({"code":"unauthorized","message":"Who?"})"));
    drive(store().refreshBalance(false));
    EXPECT_EQ(store().message(), QStringLiteral("Who?"));
    EXPECT_TRUE(store().messageIsError());
    EXPECT_EQ(store().wallet(), held);
    EXPECT_TRUE(storedSession());
    EXPECT_FALSE(store().isBusy());

    // The credential request fails after the new wallet arrived.
    controlPlane.failNext("POST", "/v1/inference-credentials", ScriptedAnswer::json(500, R"({"code":"issuer_down"})"));
    // The wallet read succeeds this time, and its new balance is kept although the credential
    // request after it fails. That answer has no message, so its code becomes the text shown.
    drive(store().refreshBalance(true));
    EXPECT_EQ(store().message(), QStringLiteral("issuer_down"));
    EXPECT_EQ(store().wallet()->balanceCredits, 500);
    EXPECT_EQ(store().operation(), std::nullopt);
    EXPECT_FALSE(store().hasCompletedBootstrap());
}

TEST_F(AccountFlowsTest, SignOutClearsTheMachineFirstAndThenRevokes)
{
    const QString token = signedIn();
    storeCredential(QStringLiteral("k"), minutesFromNow(10), minutesFromNow(20));
    storeRefreshToken(QStringLiteral("r"), minutesFromNow(60));
    storeDeviceID(QStringLiteral("device-a"));
    keychain.seed(AccountItems::policy(), "{}");
    store().setWallet(QuillvaneWalletSummary{1, 100, Status::available});
    drive(store().signOut());

    expectSignedOutLocally();
    // Device identity and policy belong to the machine rather than to the session, so they outlast
    // a sign-out.
    EXPECT_EQ(storedDeviceID(), QStringLiteral("device-a"));
    EXPECT_TRUE(keychain.contains(AccountItems::policy()));
    EXPECT_TRUE(CreditsBurnRate(suites).loadSamples().isEmpty());
    // The stored token is already cleared when the revocation goes out, so the flow must hold its
    // own copy until then.
    EXPECT_FALSE(controlPlane.isSessionValid(token));
    EXPECT_EQ(store().message(), QStringLiteral("Signed out and removed local access credentials."));
    EXPECT_FALSE(store().messageIsError());
    EXPECT_FALSE(store().isBusy());
}

TEST_F(AccountFlowsTest, SignOutWhileOfflineStillSignsOut)
{
    // Set before the store is first used in this test, so the message is expected in Chinese. It
    // says that the local credentials were removed but the service session could not be revoked.
    preferredLanguages = {QStringLiteral("zh-CN")};
    signedIn();
    dropConnections("POST", "/v1/session/revoke");
    drive(store().signOut());
    expectSignedOutLocally();
    EXPECT_EQ(store().message(), QStringLiteral("本地访问凭证已移除，但服务端会话未能撤销。"));
    EXPECT_TRUE(store().messageIsError());
}

TEST_F(AccountFlowsTest, WithoutASessionSignOutAndDeletionOnlyClearLocally)
{
    storeCredential(QStringLiteral("k"), minutesFromNow(10), minutesFromNow(20));
    // Without a session there is no request to make, so a running flow is no reason to refuse the
    // local clean-up.
    store().setBusy(true); // even while another flow runs
    drive(store().signOut());
    expectSignedOutLocally();
    EXPECT_EQ(store().message(), std::nullopt);

    storeCredential(QStringLiteral("k"), minutesFromNow(10), minutesFromNow(20));
    // True although nothing was sent: with no session there is no account to delete, and the
    // clean-up counts as success.
    EXPECT_TRUE(drive(store().deleteAccount()));
    EXPECT_FALSE(storedCredential());
    EXPECT_EQ(store().message(), std::nullopt);
    EXPECT_EQ(controlPlane.server().receivedCount(), 0);
}

TEST_F(AccountFlowsTest, ASecondSignOutWhileTheFirstWaitsClearsAgainQuietly)
{
    signedIn();
    // The task runs up to its first wait as soon as it is called. The checks below therefore see
    // the state in mid-flow, with the local data already cleared.
    QCoro::Task<void> first = store().signOut(); // now waiting for the service
    EXPECT_EQ(store().operation(), QuillvaneAccountOperation::signingOut);
    EXPECT_EQ(store().sessionEmail(), std::nullopt);
    // The first call has removed the session, so this one takes the path without a session: no
    // second revocation and no message that could hide the outcome of the first.
    drive(store().signOut());
    EXPECT_EQ(store().message(), std::nullopt);
    drive(std::move(first));
    EXPECT_EQ(store().message(), QStringLiteral("Signed out and removed local access credentials."));
    EXPECT_EQ(controlPlane.requestCount("POST", "/v1/session/revoke"), 1);
}

TEST_F(AccountFlowsTest, DeletionReportsWhetherTheServiceConfirmed)
{
    signedIn();
    EXPECT_TRUE(drive(store().deleteAccount()));
    expectSignedOutLocally();
    EXPECT_EQ(store().message(), QStringLiteral("Your account was deleted."));
    EXPECT_FALSE(store().messageIsError());
    EXPECT_FALSE(controlPlane.account(QStringLiteral("user-1")));

    // The first account no longer exists on the service, so the failing case needs another one.
    controlPlane.addAccount({QStringLiteral("user-2"), QStringLiteral("bo@example.test"), 10});
    storeSession(controlPlane.startSession(QStringLiteral("user-2")));
    dropConnections("POST", "/api/auth/delete-user");
    // False means not confirmed; the service may or may not have deleted the account. Local data
    // is cleared all the same, which is why the text asks for a new sign-in before retrying.
    EXPECT_FALSE(drive(store().deleteAccount()));
    expectSignedOutLocally();
    EXPECT_EQ(store().message(), QStringLiteral("Local access credentials were removed, but account deletion was not "
                                                "confirmed. Sign in again to retry."));
    EXPECT_TRUE(store().messageIsError());
    EXPECT_FALSE(store().isBusy());

    // Refused while another flow runs.
    storeSession(controlPlane.startSession(QStringLiteral("user-2")));
    store().setBusy(true);
    // With a session present, busy does block the deletion, and it must do so before clearing
    // anything: the session is still stored afterwards.
    EXPECT_FALSE(drive(store().deleteAccount()));
    EXPECT_TRUE(storedSession());
}

} // namespace
} // namespace quill::test
