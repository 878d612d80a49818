#pragma once

#include "platform/json/Json.h"
#include "platform/keychain/KeychainStore.h"
#include "shared/records/ManagedInferenceCredential.h"
#include "shared/records/QuillvaneClientPolicy.h"
#include "shared/records/QuillvaneControlPlaneError.h"
#include "shared/records/QuillvaneNativeSession.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <concepts>
#include <expected>
#include <optional>
#include <variant>

namespace quill {

// Services and accounts of the keychain items both programs share.
namespace KeychainItems {
inline const QString byokService = QStringLiteral("com.halvoric.quill.byok");
inline const QString byokLegacyAccount = QStringLiteral("api-key-v1");
inline const QString byokAccountPrefix = QStringLiteral("api-key-v2-");
inline const QString managedInferenceService = QStringLiteral("com.halvoric.quill.managed-inference");
inline const QString managedInferenceAccount = QStringLiteral("credential-v1");
inline const QString credentialRefreshService = QStringLiteral("com.halvoric.quill.credential-refresh");
inline const QString credentialRefreshAccount = QStringLiteral("refresh-v1");
inline const QString clientPolicyService = QStringLiteral("com.halvoric.quill.client-policy");
inline const QString clientPolicyAccount = QStringLiteral("policy-v1");
inline const QString productSessionService = QStringLiteral("com.halvoric.quill.product-session");
inline const QString sessionAccount = QStringLiteral("better-auth-v1");
inline const QString deviceAccount = QStringLiteral("device-v1");
} // namespace KeychainItems

// A keychain call that failed (the `keychain` case) or stored data that does
// not decode as the requested value.
using KeychainItemError = std::variant<QuillvaneControlPlaneError, json::DecodeError>;

// English text of the failure, fit for a log line: a status or a key path,
// never the stored data.
QString describe(const KeychainItemError &error);

template<class T>
using KeychainRead = std::expected<std::optional<T>, KeychainItemError>;
using KeychainWrite = std::expected<void, KeychainItemError>;

// A record with a JSON object form, as every stored record has.
template<class T>
concept KeychainCodable = requires(const T &value, const QJsonObject &object) {
    { value.toJson() } -> std::convertible_to<QJsonObject>;
    { T::fromJson(object) } -> std::same_as<json::Decoded<T>>;
};

// The address of one non-synchronisable item; the shared access group is
// named only when asked, though items without it land in the same group.
KeychainQuery keychainBaseQuery(const QString &service, const QString &account, bool useSharedAccessGroup);

// Update-then-add of encoded bytes; new items are readable after first
// unlock on this device only.
KeychainWrite saveKeychainData(KeychainStore &store, const QByteArray &data, const QString &service,
                               const QString &account, bool useSharedAccessGroup);
// The stored bytes; absent when there is no such item. Success without data
// fails with status 0.
std::expected<std::optional<QByteArray>, KeychainItemError>
readKeychainData(KeychainStore &store, const QString &service, const QString &account, bool useSharedAccessGroup);
// The platform status of the delete; callers decide what it means.
int32_t deleteKeychainItem(KeychainStore &store, const QString &service, const QString &account,
                           bool useSharedAccessGroup);

// A text is kept as a bare JSON string ("..." with JSON escapes).
QByteArray encodeKeychainString(const QString &text);
json::Decoded<QString> decodeKeychainString(const QByteArray &data);

template<KeychainCodable T>
KeychainWrite saveKeychainCodable(KeychainStore &store, const T &value, const QString &service,
                                  const QString &account, bool useSharedAccessGroup)
{
    return saveKeychainData(store, json::encode(value.toJson()), service, account, useSharedAccessGroup);
}

template<KeychainCodable T>
KeychainRead<T> readKeychainCodable(KeychainStore &store, const QString &service, const QString &account,
                                    bool useSharedAccessGroup)
{
    auto data = readKeychainData(store, service, account, useSharedAccessGroup);
    if (!data)
        return std::unexpected(data.error());
    if (!*data)
        return std::optional<T>{};
    const json::Decoded<QJsonObject> object = json::parseObject(**data);
    if (!object)
        return std::unexpected(KeychainItemError(object.error()));
    json::Decoded<T> value = T::fromJson(*object);
    if (!value)
        return std::unexpected(KeychainItemError(value.error()));
    return std::optional<T>(std::move(*value));
}

// Typed entry points; service, account and group flag come from the caller.
KeychainWrite saveKeychainString(KeychainStore &store, const QString &text, const QString &service,
                                 const QString &account, bool useSharedAccessGroup);
KeychainWrite saveManagedInferenceCredential(KeychainStore &store, const ManagedInferenceCredential &credential,
                                             const QString &service, const QString &account,
                                             bool useSharedAccessGroup);
KeychainWrite saveManagedRefreshToken(KeychainStore &store, const ManagedRefreshToken &token, const QString &service,
                                      const QString &account, bool useSharedAccessGroup);
KeychainWrite saveClientPolicy(KeychainStore &store, const QuillvaneClientPolicy &policy, const QString &service,
                               const QString &account, bool useSharedAccessGroup);
KeychainWrite saveNativeSession(KeychainStore &store, const QuillvaneNativeSession &session, const QString &service,
                                const QString &account, bool useSharedAccessGroup);
KeychainWrite saveDeviceIdentity(KeychainStore &store, const QuillvaneDeviceIdentity &identity,
                                 const QString &service, const QString &account, bool useSharedAccessGroup);

KeychainRead<QString> readKeychainString(KeychainStore &store, const QString &service, const QString &account,
                                         bool useSharedAccessGroup);
KeychainRead<ManagedInferenceCredential> readManagedInferenceCredential(KeychainStore &store, const QString &service,
                                                                        const QString &account,
                                                                        bool useSharedAccessGroup);
KeychainRead<ManagedRefreshToken> readManagedRefreshToken(KeychainStore &store, const QString &service,
                                                          const QString &account, bool useSharedAccessGroup);
KeychainRead<QuillvaneNativeSession> readKeychainCodableSession(KeychainStore &store, const QString &service,
                                                                const QString &account, bool useSharedAccessGroup);
KeychainRead<QuillvaneDeviceIdentity> readKeychainCodableIdentity(KeychainStore &store, const QString &service,
                                                                  const QString &account, bool useSharedAccessGroup);

} // namespace quill
