#pragma once

#include "platform/clock/Clock.h"
#include "platform/keychain/KeychainStore.h"
#include "shared/account/client/QuillvaneControlPlaneClient.h"
#include "shared/account/credentials/RefreshGate.h"
#include "shared/settings/KeychainItemStore.h"

#include <QCoroTask>
#include <QString>

#include <expected>

namespace quill {

// How the managed inference credential comes to exist on this machine and
// stays fresh: the per-device identity, the issue with the signed-in session
// (the account store's path), the issue with any bearer, the rotation of the
// refresh token and the background refresh that the refresh gate runs.
//
// A plain value over the program's keychain and clock (which must outlive
// every task) and a control-plane client; each operation works on its own
// copy, so the value it was called on may go away meanwhile. Main thread
// only. Nothing here logs: the callers decide what a failure means.
class ManagedCredentials {
public:
    ManagedCredentials(KeychainStore &keychain, const Clock &clock, QuillvaneControlPlaneClient client);

    // The installation's identifier: the stored one, or a new lower-case
    // UUID stored on first use. A failed read never creates a new one.
    std::expected<QString, KeychainItemError> deviceIdentifier() const;

    // The account store's path. With an update required it deletes the
    // credential and the refresh token and requests nothing. Otherwise it
    // issues a credential for this device with the session as bearer, stores
    // it, and obtains a refresh token when none usable is stored (that
    // renewal's own failure is not reported). Fails with the device identity,
    // the request or the credential's save; the earlier credential then stays.
    QCoro::Task<ControlPlaneResult<void>> issueManagedCredential(QString sessionToken, bool updateRequired) const;

    // A new refresh token stored; every failure is dropped.
    QCoro::Task<void> rotateRefreshToken(QString bearer, QString deviceID) const;

    // One issue attempt with `bearer`: true when the new credential (and a
    // renewed refresh token, when the answer carries one) was stored. A 401
    // deletes the stored refresh token, whatever the bearer was.
    QCoro::Task<bool> issueManagedCredentialWithBearer(QString bearer, QString deviceID) const;

    // The refresh gate's renewal: the stored refresh token while it is
    // unexpired, else (or when that fails) the session, which also rotates
    // the refresh token. True when a new credential was stored.
    QCoro::Task<bool> refreshManagedAccessInBackground() const;
    RefreshGate::Operation backgroundRenewal() const;

    KeychainStore &keychain() const { return *m_keychain; }
    const Clock &clock() const { return *m_clock; }
    const QuillvaneControlPlaneClient &client() const { return m_client; }

private:
    KeychainStore *m_keychain;
    const Clock *m_clock;
    QuillvaneControlPlaneClient m_client;
};

} // namespace quill
