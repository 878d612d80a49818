#include "KeychainItemStore.h"

#include "platform/log/Log.h"
#include "platform/log/Loggers.h"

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

namespace {

// Updates the item, or adds it with `accessibility` where there is none yet.
int32_t putKeychainData(KeychainStore &store, const KeychainQuery &query, const QByteArray &data,
                        KeychainAccessibility accessibility)
{
    const int32_t updated = store.update(query, data);
    return updated == KeychainStatus::itemNotFound ? store.add(query, data, accessibility) : updated;
}

} // namespace

KeychainWrite saveKeychainData(KeychainStore &store, const KeychainItem &item, const QByteArray &data)
{
    const int32_t status = putKeychainData(store, item.query(), data, KeychainAccessibility::afterFirstUnlockThisDeviceOnly);
    if (status != KeychainStatus::success)
        return std::unexpected(KeychainItemError(QuillvaneControlPlaneError::keychain(status)));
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

namespace {

// Gives the item `data`, or deletes it (an item already gone counts as deleted).
int32_t setContent(KeychainStore &store, const KeychainQuery &query, const std::optional<QByteArray> &data,
                   KeychainAccessibility accessibility)
{
    if (!data) {
        const int32_t removed = store.remove(query);
        return removed == KeychainStatus::itemNotFound ? KeychainStatus::success : removed;
    }
    return putKeychainData(store, query, *data, accessibility);
}

void logRefusal(const QString &event, const KeychainQuery &query, int32_t status)
{
    logs::keychain().error(event, {{QStringLiteral("service"), query.service},
                                   {QStringLiteral("account"), query.account},
                                   {QStringLiteral("status"), QString::number(status)}});
}

} // namespace

bool writeKeychainChangesTogether(KeychainStore &store, const QList<KeychainChange> &changes)
{
    QList<KeychainQuery> queries;
    for (const KeychainChange &change : changes)
        queries.append(change.query);
    const QList<KeychainCopyResult> answers = store.copyDataBatch(queries);
    // What each item held: its bytes, or none when there was no item.
    QList<std::optional<QByteArray>> earlier;
    for (qsizetype i = 0; i < changes.size(); ++i) {
        const KeychainCopyResult answer = answers.value(i, KeychainCopyResult{KeychainStatus::internalComponent, {}});
        const KeychainDataRead held = keychainDataOf(answer);
        if (!held) {
            logRefusal(QStringLiteral("write together refused"), changes[i].query, answer.status);
            return false;
        }
        earlier.append(*held);
    }
    QList<qsizetype> written;
    for (qsizetype i = 0; i < changes.size(); ++i) {
        const KeychainChange &change = changes[i];
        if (earlier[i] == change.data)
            continue;
        if (const int32_t status = setContent(store, change.query, change.data, change.accessibility);
            status != KeychainStatus::success) {
            logRefusal(QStringLiteral("write together refused"), change.query, status);
            for (auto it = written.crbegin(); it != written.crend(); ++it) {
                const KeychainChange &done = changes[*it];
                if (const int32_t back = setContent(store, done.query, earlier[*it], done.accessibility);
                    back != KeychainStatus::success)
                    logRefusal(QStringLiteral("put back refused"), done.query, back);
            }
            return false;
        }
        written.append(i);
    }
    return true;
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
