#include "KeychainItemStore.h"

#include <QJsonArray>

namespace quill {

QString describe(const KeychainItemError &error)
{
    if (const auto *keychain = std::get_if<QuillvaneControlPlaneError>(&error))
        return keychain->description();
    return std::get<json::DecodeError>(error).message();
}

KeychainQuery keychainBaseQuery(const QString &service, const QString &account, bool useSharedAccessGroup)
{
    KeychainQuery query;
    query.service = service;
    query.account = account;
    query.synchronizable = false;
    if (useSharedAccessGroup)
        query.accessGroup = kSharedAccessGroup;
    return query;
}

KeychainWrite saveKeychainData(KeychainStore &store, const QByteArray &data, const QString &service,
                               const QString &account, bool useSharedAccessGroup)
{
    const KeychainQuery query = keychainBaseQuery(service, account, useSharedAccessGroup);
    const int32_t updated = store.update(query, data);
    if (updated == KeychainStatus::success)
        return {};
    if (updated != KeychainStatus::itemNotFound)
        return std::unexpected(KeychainItemError(QuillvaneControlPlaneError::keychain(updated)));
    const int32_t added = store.add(query, data, KeychainAccessibility::afterFirstUnlockThisDeviceOnly);
    if (added != KeychainStatus::success)
        return std::unexpected(KeychainItemError(QuillvaneControlPlaneError::keychain(added)));
    return {};
}

std::expected<std::optional<QByteArray>, KeychainItemError>
readKeychainData(KeychainStore &store, const QString &service, const QString &account, bool useSharedAccessGroup)
{
    const KeychainCopyResult result = store.copyData(keychainBaseQuery(service, account, useSharedAccessGroup));
    if (result.status == KeychainStatus::itemNotFound)
        return std::optional<QByteArray>{};
    if (result.status != KeychainStatus::success || !result.data)
        return std::unexpected(KeychainItemError(QuillvaneControlPlaneError::keychain(result.status)));
    return result.data;
}

int32_t deleteKeychainItem(KeychainStore &store, const QString &service, const QString &account,
                           bool useSharedAccessGroup)
{
    return store.remove(keychainBaseQuery(service, account, useSharedAccessGroup));
}

QByteArray encodeKeychainString(const QString &text)
{
    // The JSON writer only writes arrays and objects: write a one-element
    // array and keep the string between the brackets.
    const QByteArray array = json::encode(QJsonArray{text});
    return array.mid(1, array.size() - 2);
}

json::Decoded<QString> decodeKeychainString(const QByteArray &data)
{
    const json::Decoded<QJsonArray> array = json::parseArray('[' + data + ']');
    if (!array || array->size() != 1 || !array->at(0).isString())
        return std::unexpected(json::DecodeError{QString(), QStringLiteral("not a JSON string")});
    return array->at(0).toString();
}

KeychainWrite saveKeychainString(KeychainStore &store, const QString &text, const QString &service,
                                 const QString &account, bool useSharedAccessGroup)
{
    return saveKeychainData(store, encodeKeychainString(text), service, account, useSharedAccessGroup);
}

KeychainWrite saveManagedInferenceCredential(KeychainStore &store, const ManagedInferenceCredential &credential,
                                             const QString &service, const QString &account,
                                             bool useSharedAccessGroup)
{
    return saveKeychainCodable(store, credential, service, account, useSharedAccessGroup);
}

KeychainWrite saveManagedRefreshToken(KeychainStore &store, const ManagedRefreshToken &token, const QString &service,
                                      const QString &account, bool useSharedAccessGroup)
{
    return saveKeychainCodable(store, token, service, account, useSharedAccessGroup);
}

KeychainWrite saveClientPolicy(KeychainStore &store, const QuillvaneClientPolicy &policy, const QString &service,
                               const QString &account, bool useSharedAccessGroup)
{
    return saveKeychainCodable(store, policy, service, account, useSharedAccessGroup);
}

KeychainWrite saveNativeSession(KeychainStore &store, const QuillvaneNativeSession &session, const QString &service,
                                const QString &account, bool useSharedAccessGroup)
{
    return saveKeychainCodable(store, session, service, account, useSharedAccessGroup);
}

KeychainWrite saveDeviceIdentity(KeychainStore &store, const QuillvaneDeviceIdentity &identity,
                                 const QString &service, const QString &account, bool useSharedAccessGroup)
{
    return saveKeychainCodable(store, identity, service, account, useSharedAccessGroup);
}

KeychainRead<QString> readKeychainString(KeychainStore &store, const QString &service, const QString &account,
                                         bool useSharedAccessGroup)
{
    auto data = readKeychainData(store, service, account, useSharedAccessGroup);
    if (!data)
        return std::unexpected(data.error());
    if (!*data)
        return std::optional<QString>{};
    json::Decoded<QString> text = decodeKeychainString(**data);
    if (!text)
        return std::unexpected(KeychainItemError(text.error()));
    return std::optional<QString>(std::move(*text));
}

KeychainRead<ManagedInferenceCredential> readManagedInferenceCredential(KeychainStore &store, const QString &service,
                                                                        const QString &account,
                                                                        bool useSharedAccessGroup)
{
    return readKeychainCodable<ManagedInferenceCredential>(store, service, account, useSharedAccessGroup);
}

KeychainRead<ManagedRefreshToken> readManagedRefreshToken(KeychainStore &store, const QString &service,
                                                          const QString &account, bool useSharedAccessGroup)
{
    return readKeychainCodable<ManagedRefreshToken>(store, service, account, useSharedAccessGroup);
}

KeychainRead<QuillvaneNativeSession> readKeychainCodableSession(KeychainStore &store, const QString &service,
                                                                const QString &account, bool useSharedAccessGroup)
{
    return readKeychainCodable<QuillvaneNativeSession>(store, service, account, useSharedAccessGroup);
}

KeychainRead<QuillvaneDeviceIdentity> readKeychainCodableIdentity(KeychainStore &store, const QString &service,
                                                                  const QString &account, bool useSharedAccessGroup)
{
    return readKeychainCodable<QuillvaneDeviceIdentity>(store, service, account, useSharedAccessGroup);
}

} // namespace quill
