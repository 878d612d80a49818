#pragma once

#include "platform/json/Json.h"
#include "platform/keychain/KeychainStore.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace quill {

struct BYOKProviderCredentials;

// One provider's own-key credentials as carried to the user's other
// machines by the synchronisable keychain items.
struct SyncedBYOKCredential {
    static constexpr qint64 currentVersion = 2;

    qint64 version = currentVersion; // not checked when reading
    QString baseURL;
    QString model;
    QString apiKey;

    // The record of a provider's credentials as they are now.
    static SyncedBYOKCredential of(const BYOKProviderCredentials &credentials);
    static json::Decoded<SyncedBYOKCredential> fromJson(const QJsonObject &object, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const SyncedBYOKCredential &) const = default;
};

// The synchronisable items under "com.halvoric.quill.synced-credentials".
// They name no access group and are created readable after first unlock
// (the this-device-only variant would forbid synchronising). Failures are
// logged by account and status; only `write` tells its caller of them.
namespace SyncedCredentialKeychain {

inline const QString kService = QStringLiteral("com.halvoric.quill.synced-credentials");
inline const QString kManagedAccount = QStringLiteral("managed-v1"); // retired: blanked at every merge
inline const QString kLegacyAccount = QStringLiteral("byok-v1");     // read to migrate, never written
inline const QString kAccountPrefix = QStringLiteral("byok-v2-");
inline constexpr KeychainAccessibility kAccessibility = KeychainAccessibility::afterFirstUnlock;

QString accountFor(const QString &providerRawValue);
KeychainQuery baseQuery(const QString &account);
// The item's bytes; none for anything but a success with data, silently.
std::optional<QByteArray> readData(KeychainStore &store, const QString &account);
std::optional<SyncedBYOKCredential> read(KeychainStore &store, const QString &account);
// The record in the store's answer for `account`, failures logged as `read` logs them.
std::optional<SyncedBYOKCredential> recordOf(const KeychainCopyResult &result, const QString &account);
// Whether the store holds the record now: an update, or an add, and where
// another writer adds the item in between, an update of it (putKeychainData).
bool write(KeychainStore &store, const SyncedBYOKCredential &record, const QString &account);
// Adds the record only when the account holds nothing (existing data,
// readable or not, is never replaced).
void addIfMissing(KeychainStore &store, const SyncedBYOKCredential &record, const QString &account);

} // namespace SyncedCredentialKeychain

} // namespace quill
