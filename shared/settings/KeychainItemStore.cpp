#include "KeychainItemStore.h"


namespace quill {

QString describe(const KeychainItemError &error)
{
    if (const auto *keychain = std::get_if<QuillvaneControlPlaneError>(&error))
        return keychain->description();
    return std::get<json::DecodeError>(error).message();
}

KeychainQuery KeychainItem::query() const
{
    KeychainQuery query;
    query.service = service;
    query.account = account;
    query.synchronizable = false;
    if (useSharedAccessGroup)
        query.accessGroup = kSharedAccessGroup;
    return query;
}

KeychainWrite saveKeychainData(KeychainStore &store, const KeychainItem &item, const QByteArray &data)
{
    const KeychainQuery query = item.query();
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

KeychainDataRead keychainDataOf(const KeychainCopyResult &result)
{
    if (result.status == KeychainStatus::itemNotFound)
        return std::optional<QByteArray>{};
    if (result.status != KeychainStatus::success || !result.data)
        return std::unexpected(KeychainItemError(QuillvaneControlPlaneError::keychain(result.status)));
    return result.data;
}

KeychainRead<QString> keychainStringOf(const KeychainCopyResult &result)
{
    auto data = keychainDataOf(result);
    if (!data)
        return std::unexpected(data.error());
    if (!*data)
        return std::optional<QString>{};
    json::Decoded<QString> text = decodeKeychainString(**data);
    if (!text)
        return std::unexpected(KeychainItemError(text.error()));
    return std::optional<QString>(std::move(*text));
}

namespace {

QList<KeychainQuery> queriesOf(const QList<KeychainItem> &items)
{
    QList<KeychainQuery> queries;
    queries.reserve(items.size());
    for (const KeychainItem &item : items)
        queries.append(item.query());
    return queries;
}

} // namespace

KeychainDataRead readKeychainData(KeychainStore &store, const KeychainItem &item)
{
    return keychainDataOf(store.copyData(item.query()));
}

QCoro::Task<QList<KeychainCopyResult>> readKeychainItemsAsync(KeychainStore *store, QList<KeychainItem> items)
{
    return store->copyDataBatchAsync(queriesOf(items));
}

int32_t deleteKeychainItem(KeychainStore &store, const KeychainItem &item)
{
    return store.remove(item.query());
}

QByteArray encodeKeychainString(const QString &text)
{
    return json::encodeValue(text);
}

json::Decoded<QString> decodeKeychainString(const QByteArray &data)
{
    const json::Decoded<QJsonValue> value = json::parseValue(data);
    if (!value || !value->isString())
        return std::unexpected(json::DecodeError{QString(), QStringLiteral("not a JSON string")});
    return value->toString();
}

KeychainWrite saveKeychainString(KeychainStore &store, const KeychainItem &item, const QString &text)
{
    return saveKeychainData(store, item, encodeKeychainString(text));
}

KeychainRead<QString> readKeychainString(KeychainStore &store, const KeychainItem &item)
{
    return keychainStringOf(store.copyData(item.query()));
}

QList<KeychainCopyResult> readKeychainItems(KeychainStore &store, const QList<KeychainItem> &items)
{
    return store.copyDataBatch(queriesOf(items));
}

QList<KeychainRead<QString>> readKeychainStrings(KeychainStore &store, const QList<KeychainItem> &items)
{
    QList<KeychainRead<QString>> reads;
    reads.reserve(items.size());
    for (const KeychainCopyResult &result : readKeychainItems(store, items))
        reads.append(keychainStringOf(result));
    return reads;
}

} // namespace quill
