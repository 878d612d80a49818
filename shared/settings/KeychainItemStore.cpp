/*
 * Reads, writes and deletes keychain items through a KeychainStore, and can change several items
 * as one step. A write tries an update first and adds the item only when there is none; a read
 * keeps a missing item apart from a failed read. writeKeychainChangesTogether reads what the items
 * hold, writes the changes, and on a failure gives earlier contents back through putBack, which
 * spares an item found to hold something else by then. Strings are stored as JSON string values by
 * encodeKeychainString and read by decodeKeychainString.
 */
#include "KeychainItemStore.h"

#include "platform/log/Log.h"
#include "platform/log/Loggers.h"

namespace quill {

QString describe(const KeychainItemError &error)
{
    if (const auto *keychain = std::get_if<QuillvaneControlPlaneError>(&error))
        return keychain->description();
    // Relies on the error having just two alternatives; std::get would throw for a third.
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
    int32_t status = store.update(query, data);
    // The accessibility goes only with the add; an update passes nothing but the data. If another
    // program adds the item between the two calls, the add's status is returned as an error,
    // unlike in putKeychainData.
    if (status == KeychainStatus::itemNotFound)
        status = store.add(query, data, KeychainAccessibility::afterFirstUnlockThisDeviceOnly);
    if (status != KeychainStatus::success)
        return std::unexpected(KeychainItemError(QuillvaneControlPlaneError::keychain(status)));
    return {};
}

KeychainPut putKeychainData(KeychainStore &store, const KeychainQuery &query, const QByteArray &data,
                            KeychainAccessibility accessibility, bool readAnothersAdd)
{
    // The step recorded in the result tells setContent which call decided the outcome, and with it
    // whether the caller's earlier reading of the item still holds.
    KeychainPut put{store.update(query, data), KeychainPut::Step::update, std::nullopt};
    if (put.status != KeychainStatus::itemNotFound)
        return put;
    put = {store.add(query, data, accessibility), KeychainPut::Step::add, std::nullopt};
    if (put.status != KeychainStatus::duplicateItem)
        return put;
    // Another program added the item since the update: this write comes
    // after it, so it updates that item.
    if (readAnothersAdd) {
        // Has to happen before the update below, which overwrites the other program's content.
        const KeychainCopyResult answer = store.copyData(query);
        const KeychainDataRead held = keychainDataOf(answer);
        if (!held)
            return {answer.status, KeychainPut::Step::updateAfterAnothersAdd, std::nullopt};
        put.anothersAdd = *held;
    }
    put.status = store.update(query, data);
    put.step = KeychainPut::Step::updateAfterAnothersAdd;
    return put;
}

// Sorts an answer three ways: a missing item is an empty optional, not an error; success with
// bytes gives the bytes; anything else, success without bytes included, is an error.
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
    // The raw status comes back, so an item already gone shows as itemNotFound, which setContent
    // would count as success.
    return store.remove(item.query());
}

namespace {

// Gives the item `data`, or deletes it (an item already gone counts as
// deleted). `earlier`, where given, learns what the item held right before
// wherever the store showed it was no longer what was read: none where the
// item had to be added or was gone already, another program's content where
// it added the item in between.
int32_t setContent(KeychainStore &store, const KeychainQuery &query, const std::optional<QByteArray> &data,
                   KeychainAccessibility accessibility, std::optional<QByteArray> *earlier = nullptr)
{
    if (!data) {
        const int32_t removed = store.remove(query);
        if (removed != KeychainStatus::itemNotFound)
            return removed;
        if (earlier)
            earlier->reset();
        return KeychainStatus::success;
    }
    const KeychainPut put = putKeychainData(store, query, *data, accessibility, earlier != nullptr);
    if (put.status == KeychainStatus::success && earlier) {
        if (put.step == KeychainPut::Step::add)
            earlier->reset();
        else if (put.step == KeychainPut::Step::updateAfterAnothersAdd)
            *earlier = put.anothersAdd;
    }
    return put.status;
}

// Logs the service, account and status, but not the item's data.
void logRefusal(const QString &event, const KeychainQuery &query, int32_t status)
{
    logs::keychain().error(event, {{QStringLiteral("service"), query.service},
                                   {QStringLiteral("account"), query.account},
                                   {QStringLiteral("status"), QString::number(status)}});
}

// Gives a written item its earlier content back where it still holds what
// `change` gave it. False when it may still hold that: the store would not
// say what it holds, or refused the write.
bool putBack(KeychainStore &store, const KeychainChange &change, const std::optional<QByteArray> &earlier)
{
    const KeychainCopyResult answer = store.copyData(change.query);
    const KeychainDataRead held = keychainDataOf(answer);
    if (!held) {
        logRefusal(QStringLiteral("put back refused"), change.query, answer.status);
        return false;
    }
    // Both sides may be none: a change that deleted the item still stands while the item is
    // absent, and is then undone below.
    if (*held != change.data) {
        // Another program wrote it since: its content is the newer one.
        logs::keychain().notice(QStringLiteral("put back skipped"), {{QStringLiteral("service"), change.query.service},
                                                                     {QStringLiteral("account"), change.query.account}});
        return true;
    }
    if (const int32_t status = setContent(store, change.query, earlier, change.accessibility);
        status != KeychainStatus::success) {
        logRefusal(QStringLiteral("put back refused"), change.query, status);
        return false;
    }
    return true;
}

} // namespace

KeychainChangesWritten writeKeychainChangesTogether(KeychainStore &store, const QList<KeychainChange> &changes,
                                                    const std::function<bool()> &alongside)
{
    QList<KeychainQuery> queries;
    for (const KeychainChange &change : changes)
        queries.append(change.query);
    // All items are read before the first write, so a failed read ends the whole change with
    // nothing written.
    const QList<KeychainCopyResult> answers = store.copyDataBatch(queries);
    // What each item held: its bytes, or none when there was no item.
    QList<std::optional<QByteArray>> earlier;
    for (qsizetype i = 0; i < changes.size(); ++i) {
        // A batch shorter than the list of changes counts as a failed read for those left over,
        // not as missing items.
        const KeychainCopyResult answer = answers.value(i, KeychainCopyResult{KeychainStatus::internalComponent, {}});
        const KeychainDataRead held = keychainDataOf(answer);
        if (!held) {
            logRefusal(QStringLiteral("write together refused"), changes[i].query, answer.status);
            return KeychainChangesWritten::none;
        }
        earlier.append(*held);
    }
    QList<qsizetype> written;
    // Undoes the writes, latest first. With changes A, B and C, where B already held its data and
    // C is refused, only A is put back; the result is none if that works and some if it does not.
    const auto putWrittenBack = [&] {
        bool allPutBack = true;
        // putBack stands to the left of && so that it still runs for the remaining items after one
        // has failed.
        for (auto it = written.crbegin(); it != written.crend(); ++it)
            allPutBack = putBack(store, changes[*it], earlier[*it]) && allPutBack;
        return allPutBack ? KeychainChangesWritten::none : KeychainChangesWritten::some;
    };
    for (qsizetype i = 0; i < changes.size(); ++i) {
        const KeychainChange &change = changes[i];
        // An item that already holds its content is neither written nor listed in `written`, so
        // putting back leaves it alone.
        if (earlier[i] == change.data)
            continue;
        // The entry in `earlier` is passed along so that it can be corrected where the store shows
        // the item changed since the batch read; putting back then restores the newer content.
        if (const int32_t status = setContent(store, change.query, change.data, change.accessibility, &earlier[i]);
            status != KeychainStatus::success) {
            logRefusal(QStringLiteral("write together refused"), change.query, status);
            return putWrittenBack();
        }
        written.append(i);
    }
    // Called after the last write, and also when no item needed one. An empty function counts as
    // agreement.
    if (alongside && !alongside())
        return putWrittenBack();
    return KeychainChangesWritten::all;
}

QByteArray encodeKeychainString(const QString &text)
{
    return json::encodeValue(text);
}

// Malformed JSON and JSON of another type give the same error. The quotes are part of the stored
// form, so the bare bytes abc are refused.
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

// Reads all items in one batch but judges them singly: a failed read or undecodable text becomes
// the error in that item's place, and the other strings are kept.
QList<KeychainRead<QString>> readKeychainStrings(KeychainStore &store, const QList<KeychainItem> &items)
{
    QList<KeychainRead<QString>> reads;
    reads.reserve(items.size());
    for (const KeychainCopyResult &result : readKeychainItems(store, items))
        reads.append(keychainStringOf(result));
    return reads;
}

} // namespace quill
