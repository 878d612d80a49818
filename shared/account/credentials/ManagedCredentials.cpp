/*
 * Obtains the inference credential and its refresh token from the control plane and keeps both in
 * the keychain, next to an identifier for the installation. Sign-in goes through the session token
 * and reports its errors; the background renewal tries the stored refresh token first, falls back
 * to the session token and reports only success or failure. Both need the device identifier before
 * they call the service. The tasks work on copies of the object that share one keychain and clock,
 * so these must outlive them.
 */
#include "ManagedCredentials.h"

#include "shared/records/ManagedInferenceCredential.h"
#include "shared/records/QuillvaneNativeSession.h"

#include <QUuid>

namespace quill {

namespace {

KeychainWrite saveCredential(KeychainStore &keychain, const ManagedInferenceCredential &credential)
{
    return saveKeychainCodable(keychain, KeychainItems::managedInference, credential);
}

KeychainWrite saveRefreshToken(KeychainStore &keychain, const ManagedRefreshToken &token)
{
    return saveKeychainCodable(keychain, KeychainItems::credentialRefresh, token);
}

void deleteRefreshToken(KeychainStore &keychain)
{
    deleteKeychainItem(keychain, KeychainItems::credentialRefresh);
}

// The refresh token as read while it is usable (expiring after `now`); a read
// that failed counts as none.
std::optional<ManagedRefreshToken> usableRefreshToken(const KeychainRead<ManagedRefreshToken> &stored, const QDateTime &now)
{
    // The order matters: the read must have succeeded and found an item before the expiry can be
    // looked at. A token expiring at exactly `now` is already unusable.
    if (!stored || !*stored || (*stored)->expiresAt <= now)
        return std::nullopt;
    return **stored;
}

std::optional<ManagedRefreshToken> usableRefreshToken(KeychainStore &keychain, const QDateTime &now)
{
    return usableRefreshToken(readKeychainCodable<ManagedRefreshToken>(keychain, KeychainItems::credentialRefresh), now);
}

// The installation's identifier as read, or a new one stored when none was.
std::expected<QString, KeychainItemError> deviceIdentifierFrom(const KeychainRead<QuillvaneDeviceIdentity> &stored,
                                                               KeychainStore &keychain)
{
    // A failed read is not taken for a missing item: creating an identifier here could overwrite
    // the one the installation already has.
    if (!stored)
        return std::unexpected(stored.error());
    if (*stored)
        return (*stored)->id;
    const QuillvaneDeviceIdentity created{QUuid::createUuid().toString(QUuid::WithoutBraces).toLower()};
    // The new identifier is handed out only once it is stored. Otherwise each call would present
    // the installation to the service as another device.
    if (const KeychainWrite saved = saveKeychainCodable(keychain, KeychainItems::deviceIdentity, created); !saved)
        return std::unexpected(saved.error());
    return created.id;
}

QCoro::Task<void> rotateTask(ManagedCredentials self, QString bearer, QString deviceID)
{
    const ControlPlaneResult<ManagedRefreshToken> token =
        co_await self.client().issueRefreshToken(std::move(bearer), std::move(deviceID));
    // Failure to get or save a token is dropped on purpose: the credential just issued works
    // without it, and a failed request leaves the stored token in place.
    if (token)
        (void)saveRefreshToken(self.keychain(), *token);
}

QCoro::Task<bool> issueWithBearerTask(ManagedCredentials self, QString bearer, QString deviceID)
{
    const ControlPlaneResult<ManagedCredentialIssue> issue =
        co_await self.client().issueInferenceCredential(std::move(bearer), std::move(deviceID));
    if (!issue) {
        // A 401 removes the stored refresh token, so the next renewal does not offer it again.
        // Other failures, such as a time-out, leave it for a later attempt.
        if (isServerError(issue.error(), 401))
            deleteRefreshToken(self.keychain());
        co_return false;
    }
    // Success means that the credential was stored, not merely received. The renewed refresh token
    // below is a bonus, and failing to save it does not change the result.
    if (!saveCredential(self.keychain(), issue->credential))
        co_return false;
    if (issue->renewedRefreshToken)
        (void)saveRefreshToken(self.keychain(), *issue->renewedRefreshToken);
    co_return true;
}

QCoro::Task<ControlPlaneResult<void>> issueForSessionTask(ManagedCredentials self, QString sessionToken,
                                                          bool updateRequired)
{
    KeychainStore &keychain = self.keychain();
    // Drops the credential and the refresh token without a network call and counts as success. The
    // device identifier stays, so a later sign-in uses the same one.
    if (updateRequired) {
        deleteKeychainItem(keychain, KeychainItems::managedInference);
        deleteRefreshToken(keychain);
        co_return {};
    }
    const std::expected<QString, KeychainItemError> deviceID = self.deviceIdentifier();
    if (!deviceID)
        co_return std::unexpected(controlPlaneFailure(deviceID.error()));

    const ControlPlaneResult<ManagedCredentialIssue> issue =
        co_await self.client().issueInferenceCredential(sessionToken, *deviceID);
    if (!issue)
        co_return std::unexpected(issue.error());
    if (const KeychainWrite saved = saveCredential(keychain, issue->credential); !saved)
        co_return std::unexpected(controlPlaneFailure(saved.error()));
    // This path keeps its own refresh token: a renewed one in the answer is
    // not stored, and one that is still usable is not replaced.
    if (!usableRefreshToken(keychain, self.clock().now()))
        co_await self.rotateRefreshToken(sessionToken, *deviceID);
    co_return {};
}

// The input method runs this renewal on the thread that answers its keys:
// the keychain is read without blocking it (writes of a renewed credential
// or token still block, once per renewal).
QCoro::Task<bool> refreshInBackgroundTask(ManagedCredentials self)
{
    KeychainStore *keychain = &self.keychain();
    // (A braced list inside co_await trips g++ 12.)
    QList<KeychainItem> identityAndToken{KeychainItems::deviceIdentity, KeychainItems::credentialRefresh};
    const QList<KeychainCopyResult> stored = co_await readKeychainItemsAsync(keychain, std::move(identityAndToken));
    // Stands in for a result absent from the list. It carries an error status, so a short list is
    // not read as "no such item", which would create a new device identifier.
    const KeychainCopyResult failedRead{KeychainStatus::internalComponent, std::nullopt};
    const std::expected<QString, KeychainItemError> deviceID =
        deviceIdentifierFrom(keychainCodableOf<QuillvaneDeviceIdentity>(stored.value(0, failedRead)), *keychain);
    if (!deviceID)
        co_return false;

    const KeychainRead<ManagedRefreshToken> storedToken = keychainCodableOf<ManagedRefreshToken>(stored.value(1, failedRead));
    // When this succeeds the session is not read at all. When there is no usable token, or the
    // service refuses it, the session token gets its turn below.
    if (const std::optional<ManagedRefreshToken> token = usableRefreshToken(storedToken, self.clock().now())) {
        if (co_await self.issueManagedCredentialWithBearer(token->token, *deviceID))
            co_return true;
    }

    QList<KeychainItem> sessionItem{KeychainItems::session};
    const QList<KeychainCopyResult> storedSession = co_await readKeychainItemsAsync(keychain, std::move(sessionItem));
    const KeychainRead<QuillvaneNativeSession> session =
        keychainCodableOf<QuillvaneNativeSession>(storedSession.value(0, failedRead));
    // Without a readable session there is nothing left to authenticate with, so the renewal fails.
    if (!session || !*session)
        co_return false;
    const QString sessionToken = (*session)->token;
    if (!co_await self.issueManagedCredentialWithBearer(sessionToken, *deviceID))
        co_return false;
    // Reached only when the refresh token was absent, expired or did not work, so a new one is
    // requested for the next renewal. Its outcome does not affect the result.
    co_await self.rotateRefreshToken(sessionToken, *deviceID);
    co_return true;
}

} // namespace

ManagedCredentials::ManagedCredentials(KeychainStore &keychain, const Clock &clock, QuillvaneControlPlaneClient client)
    : m_keychain(&keychain), m_clock(&clock), m_client(std::move(client))
{
}

std::expected<QString, KeychainItemError> ManagedCredentials::deviceIdentifier() const
{
    // Reads the keychain directly; the background renewal hands the same helper a result it has
    // already read, so both follow the same rules for creating an identifier.
    return deviceIdentifierFrom(readKeychainCodable<QuillvaneDeviceIdentity>(*m_keychain, KeychainItems::deviceIdentity),
                                *m_keychain);
}

QCoro::Task<ControlPlaneResult<void>> ManagedCredentials::issueManagedCredential(QString sessionToken,
                                                                                bool updateRequired) const
{
    return issueForSessionTask(*this, std::move(sessionToken), updateRequired);
}

QCoro::Task<void> ManagedCredentials::rotateRefreshToken(QString bearer, QString deviceID) const
{
    return rotateTask(*this, std::move(bearer), std::move(deviceID));
}

QCoro::Task<bool> ManagedCredentials::issueManagedCredentialWithBearer(QString bearer, QString deviceID) const
{
    return issueWithBearerTask(*this, std::move(bearer), std::move(deviceID));
}

QCoro::Task<bool> ManagedCredentials::refreshManagedAccessInBackground() const
{
    return refreshInBackgroundTask(*this);
}

RefreshGate::Operation ManagedCredentials::backgroundRenewal() const
{
    // Captures a copy, so the operation can run after this object is gone, as long as the
    // keychain, the clock and the transport still exist.
    return [self = *this] { return self.refreshManagedAccessInBackground(); };
}

} // namespace quill
