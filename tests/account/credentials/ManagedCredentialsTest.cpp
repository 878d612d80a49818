/*
 * Drives ManagedCredentials against a fake keychain, a settable clock and a loopback control
 * plane, then checks what was stored and which requests went out. Two paths are covered. The
 * session issue takes a session token, stores a credential and rotates the refresh token when the
 * stored one is unusable. The background refresh reads its tokens from the keychain, tries the
 * refresh token first and falls back to the session. Both need the device identity before they
 * send anything, so an unreadable identity stops them early.
 */
#include "tests/account/AccountFixture.h"

#include "shared/account/credentials/ManagedCredentials.h"

#include <QRegularExpression>

namespace quill::test {
namespace {

using Op = FakeKeychainStore::Operation;

// Anchored at both ends and limited to lower-case hex, so an upper-case UUID or one in braces
// fails. Only the 8-4-4-4-12 shape is checked, not the version digit.
const QRegularExpression kLowerUuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));

class ManagedCredentialsTest : public AccountFixture {
protected:
    // Builds a new object on every call, so whatever one step leaves for the next has to travel
    // through the keychain or the service, not through members of ManagedCredentials.
    ManagedCredentials credentials() { return ManagedCredentials(keychain, clock, client()); }

    ControlPlaneResult<void> issueWithSession(const QString &token, bool updateRequired = false)
    {
        // The temporary lives until the end of the full expression, so it is still there while
        // runTask drives the coroutine. Keeping the task in a variable and running it in a later
        // statement would leave it with a destroyed object.
        return runTask(credentials().issueManagedCredential(token, updateRequired));
    }
    bool refreshInBackground() { return runTask(credentials().refreshManagedAccessInBackground()); }

    int credentialRequests() const { return controlPlane.requestCount("POST", "/v1/inference-credentials"); }
    int rotations() const { return controlPlane.requestCount("POST", "/v1/credential-refresh-token"); }
};

TEST_F(ManagedCredentialsTest, TheSessionIssueStoresEachItemWhereBothProgramsFindIt)
{
    const QString session = controlPlane.startSession(QStringLiteral("user-1"));
    ASSERT_TRUE(issueWithSession(session));

    // The device identity names no access group; credential and refresh token name the shared one.
    const std::optional<QString> deviceID = storedDeviceID();
    ASSERT_TRUE(deviceID);
    EXPECT_TRUE(kLowerUuid.match(*deviceID).hasMatch()) << deviceID->toStdString();
    for (const KeychainQuery &query : {AccountItems::device(), AccountItems::credential(), AccountItems::refreshToken()}) {
        SCOPED_TRACE(query.account.toStdString());
        EXPECT_EQ(keychain.accessibility(query), KeychainAccessibility::afterFirstUnlockThisDeviceOnly);
        EXPECT_FALSE(query.synchronizable);
    }
    EXPECT_EQ(AccountItems::device().accessGroup, std::nullopt);
    EXPECT_EQ(AccountItems::credential().accessGroup, kSharedAccessGroup);

    const auto issued = controlPlane.issuedCredentials();
    ASSERT_EQ(issued.size(), 1);
    // Ties the three sides together: the service saw a session bearer, the device identity it was
    // sent is the one stored, and the key it handed out is the one saved.
    EXPECT_EQ(issued[0], (LoopbackControlPlane::IssuedCredential{QStringLiteral("session"), *deviceID, storedCredential()->apiKey}));
    EXPECT_EQ(storedCredential()->refreshAfter, QDateTime(QDate(2026, 3, 1), QTime(8, 45), Qt::UTC));
    EXPECT_EQ(storedRefreshToken()->token, controlPlane.grantedRefreshTokens().value(0));

    // Again: the same device, and a usable refresh token is left alone.
    ASSERT_TRUE(issueWithSession(session));
    EXPECT_EQ(controlPlane.issuedCredentials().value(1).deviceID, *deviceID);
    // Counts both issues. The first rotated because no refresh token was stored; the second found
    // that token usable and sent no rotation.
    EXPECT_EQ(rotations(), 1);
}

TEST_F(ManagedCredentialsTest, ARefreshTokenExpiringNowOrUnreadableIsReplacedByTheSessionIssue)
{
    const QString session = controlPlane.startSession(QStringLiteral("user-1"));
    // The expiry equals the clock's time exactly, which pins the boundary: a token expiring now
    // already counts as expired.
    storeRefreshToken(QStringLiteral("old"), clock.now());
    ASSERT_TRUE(issueWithSession(session));
    EXPECT_EQ(rotations(), 1);
    EXPECT_NE(storedRefreshToken()->token, QStringLiteral("old"));

    // Valid JSON but without an expiry, so it does not decode as a refresh token. The previous
    // issue had left a usable one, so the second rotation can only come from this damaged item.
    keychain.seed(AccountItems::refreshToken(), R"({"refresh_token":"x"})");
    ASSERT_TRUE(issueWithSession(session));
    EXPECT_EQ(rotations(), 2);
    ASSERT_TRUE(storedRefreshToken());
}

TEST_F(ManagedCredentialsTest, TheSessionIssueFailsWithItsCauseAndKeepsTheEarlierCredential)
{
    storeCredential(QStringLiteral("earlier"), minutesFromNow(10), minutesFromNow(20));

    // The service refuses the session.
    ControlPlaneResult<void> refused = issueWithSession(QStringLiteral("not-a-session"));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(isServerError(refused.error(), 401));
    EXPECT_EQ(storedCredential()->apiKey, QStringLiteral("earlier"));

    // The credential cannot be stored.
    const QString session = controlPlane.startSession(QStringLiteral("user-1"));
    // A credential is already stored, so saving the new one goes through update. The service has
    // issued a credential by then, and the keychain's own status must reach the caller.
    keychain.failNext(Op::update, KeychainStatus::interactionNotAllowed);
    ControlPlaneResult<void> unsaved = issueWithSession(session);
    ASSERT_FALSE(unsaved);
    EXPECT_EQ(*controlPlaneError(unsaved.error()), QuillvaneControlPlaneError::keychain(KeychainStatus::interactionNotAllowed));
    EXPECT_EQ(storedCredential()->apiKey, QStringLiteral("earlier"));
    // Covers both failures: rotation comes after the credential has been saved, so neither a
    // refused session nor a failed save gets that far.
    EXPECT_EQ(rotations(), 0);
}

// Rotation is a best-effort last step. The new credential is usable without a refresh token, so a
// 500 there leaves the issue successful and the refresh token absent, to be fetched by a later
// session issue.
TEST_F(ManagedCredentialsTest, AFailedRotationDoesNotFailTheSessionIssue)
{
    const QString session = controlPlane.startSession(QStringLiteral("user-1"));
    controlPlane.server().answer("POST", "/v1/credential-refresh-token", ScriptedAnswer::json(500, "{}"));
    EXPECT_TRUE(issueWithSession(session));
    EXPECT_TRUE(storedCredential());
    EXPECT_FALSE(storedRefreshToken());
}

TEST_F(ManagedCredentialsTest, AnUnreadableDeviceIdentityIsNeverReplaced)
{
    const QString session = controlPlane.startSession(QStringLiteral("user-1"));
    storeDeviceID(QStringLiteral("5f0e2b7a-8c1d-4e6f-9a3b-2c4d6e8f0a1b"));
    // The identity exists but cannot be read at this moment. Treating that as missing would write
    // a new identity over it and make the machine look like another device, so the issue has to
    // stop before any add or request.
    keychain.failNext(Op::copyData, KeychainStatus::interactionNotAllowed);

    ControlPlaneResult<void> result = issueWithSession(session);
    ASSERT_FALSE(result);
    EXPECT_EQ(*controlPlaneError(result.error()), QuillvaneControlPlaneError::keychain(KeychainStatus::interactionNotAllowed));
    EXPECT_EQ(keychain.callCount(Op::add), 0);
    EXPECT_EQ(storedDeviceID(), QStringLiteral("5f0e2b7a-8c1d-4e6f-9a3b-2c4d6e8f0a1b"));
    EXPECT_EQ(credentialRequests(), 0);

    // The background refresh gives up the same way.
    storeSession(session);
    // The earlier failure was used up by the first call, so it is set again. A session is stored
    // now, which means that a missing token cannot be the reason for sending nothing.
    keychain.failNext(Op::copyData, KeychainStatus::interactionNotAllowed);
    EXPECT_FALSE(refreshInBackground());
    EXPECT_EQ(keychain.callCount(Op::add), 0);
    EXPECT_EQ(credentialRequests(), 0);
}

TEST_F(ManagedCredentialsTest, WithAnUpdateRequiredTheSessionIssueOnlyDeletes)
{
    storeCredential(QStringLiteral("earlier"), minutesFromNow(10), minutesFromNow(20));
    storeRefreshToken(QStringLiteral("r"), minutesFromNow(60));
    // The result is a success although nothing was issued: the flag turns the call into a local
    // deletion of credential and refresh token, without contacting the service or creating a
    // device identity.
    EXPECT_TRUE(issueWithSession(controlPlane.startSession(QStringLiteral("user-1")), true));
    EXPECT_FALSE(storedCredential());
    EXPECT_FALSE(storedRefreshToken());
    EXPECT_EQ(controlPlane.server().receivedCount(), 0);
    EXPECT_FALSE(storedDeviceID()) << "nothing else is touched";
}

TEST_F(ManagedCredentialsTest, TheBackgroundRefreshPrefersTheRefreshTokenAndDoesNotRotate)
{
    storeDeviceID(QStringLiteral("device-a"));
    // A valid session is stored next to the refresh token, so the bearer kind recorded below shows
    // a real preference and not the lack of a choice.
    storeSession(controlPlane.startSession(QStringLiteral("user-1")));
    const QString refresh = controlPlane.grantRefreshToken(QStringLiteral("user-1"), QStringLiteral("device-a"));
    storeRefreshToken(refresh, minutesFromNow(60));

    EXPECT_TRUE(refreshInBackground());
    EXPECT_EQ(controlPlane.issuedCredentials().value(0).bearerKind, QStringLiteral("refresh"));
    EXPECT_EQ(storedRefreshToken()->token, refresh) << "no renewed token in the answer: the old one stays";
    EXPECT_EQ(rotations(), 0);

    // A renewed token in the answer replaces it.
    controlPlane.setRenewRefreshTokenOnIssue(true);
    EXPECT_TRUE(refreshInBackground());
    EXPECT_EQ(storedRefreshToken()->token, controlPlane.grantedRefreshTokens().last());
    EXPECT_NE(storedRefreshToken()->token, refresh);
    // The renewed token arrived inside the credential answer, so replacing the stored one took no
    // call to the rotation endpoint.
    EXPECT_EQ(rotations(), 0);
}

TEST_F(ManagedCredentialsTest, ARejectedRefreshTokenIsDeletedAndTheSessionTakesOver)
{
    storeDeviceID(QStringLiteral("device-a"));
    // This token was not granted by the control plane, so the credential request made with it is
    // rejected.
    storeRefreshToken(QStringLiteral("revoked"), minutesFromNow(60));

    // Without a session nothing else can be tried; the token stays deleted.
    EXPECT_FALSE(refreshInBackground());
    EXPECT_FALSE(storedRefreshToken());

    // Stored again because the first refresh deleted it. Now the rejection and the fallback to the
    // session happen within one call.
    storeRefreshToken(QStringLiteral("revoked"), minutesFromNow(60));
    storeSession(controlPlane.startSession(QStringLiteral("user-1")));
    EXPECT_TRUE(refreshInBackground());
    const auto issued = controlPlane.issuedCredentials();
    ASSERT_EQ(issued.size(), 1);
    EXPECT_EQ(issued[0].bearerKind, QStringLiteral("session"));
    EXPECT_EQ(storedCredential()->apiKey, issued[0].apiKey);
    EXPECT_EQ(storedRefreshToken()->token, controlPlane.grantedRefreshTokens().value(0)) << "the session path rotates";
}

TEST_F(ManagedCredentialsTest, ARefreshTokenFailingForAnotherReasonStaysWhileTheSessionIsTried)
{
    storeDeviceID(QStringLiteral("device-a"));
    const QString refresh = controlPlane.grantRefreshToken(QStringLiteral("user-1"), QStringLiteral("device-a"));
    storeRefreshToken(refresh, minutesFromNow(60));

    // A 500 says nothing about the token's validity, so the token must survive, unlike after a
    // rejection.
    controlPlane.failNext("POST", "/v1/inference-credentials", ScriptedAnswer::json(500, R"({"code":"busy"})"));
    EXPECT_FALSE(refreshInBackground()) << "no session to fall back on";
    EXPECT_EQ(storedRefreshToken()->token, refresh);

    storeSession(controlPlane.startSession(QStringLiteral("user-1")));
    // The failure applies to one request. The refresh token's attempt uses it up and the session's
    // attempt gets through, so the first credential issued carries the session kind.
    controlPlane.failNext("POST", "/v1/inference-credentials", ScriptedAnswer::json(500, R"({"code":"busy"})"));
    EXPECT_TRUE(refreshInBackground());
    EXPECT_EQ(controlPlane.issuedCredentials().value(0).bearerKind, QStringLiteral("session"));
}

TEST_F(ManagedCredentialsTest, TheSessionPathKeepsTheRotatedTokenOverARenewedOne)
{
    storeDeviceID(QStringLiteral("device-a"));
    storeSession(controlPlane.startSession(QStringLiteral("user-1")));
    // The scripted answer offers its own refresh token, "renewed", while the session path also
    // rotates. Both compete for the same keychain item, and the rotated one has to be what
    // remains.
    controlPlane.server().answer(
        "POST", "/v1/inference-credentials",
        ScriptedAnswer::json(200, R"({"base_url":"https://gateway.loopback.test/v1","api_key":"k","model":"m",)"
                                  R"("credential_id":"c","expires_at":"2026-03-01T09:00:00Z",)"
                                  R"("refresh_after":"2026-03-01T08:45:00Z","refresh_token":"renewed",)"
                                  R"("refresh_token_expires_at":"2026-04-01T00:00:00Z"})"));
    EXPECT_TRUE(refreshInBackground());
    EXPECT_EQ(storedRefreshToken()->token, controlPlane.grantedRefreshTokens().value(0));
    EXPECT_EQ(rotations(), 1);
}

TEST_F(ManagedCredentialsTest, WithNeitherTokenTheBackgroundRefreshRequestsNothing)
{
    // Expiring now means expired, and no session is stored, so there is no bearer to send.
    storeRefreshToken(QStringLiteral("expired"), clock.now());
    EXPECT_FALSE(refreshInBackground());
    EXPECT_EQ(controlPlane.server().receivedCount(), 0);
    EXPECT_TRUE(storedDeviceID()) << "the identity is made on first use";
}

} // namespace
} // namespace quill::test
