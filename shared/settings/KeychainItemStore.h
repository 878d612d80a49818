#pragma once

#include "platform/json/Json.h"
#include "platform/keychain/KeychainStore.h"
#include "shared/records/ManagedInferenceCredential.h"
#include "shared/records/QuillvaneClientPolicy.h"
#include "shared/records/QuillvaneControlPlaneError.h"
#include "shared/records/QuillvaneNativeSession.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <concepts>
#include <expected>
#include <functional>
#include <optional>
#include <variant>

namespace quill {

// The address of one non-synchronisable keychain item. The shared access
// group is named only when asked, though items without it land in the same
// group.
struct KeychainItem {
    QString service;
    QString account;
    bool useSharedAccessGroup = true;

    KeychainQuery query() const;
    bool operator==(const KeychainItem &) const = default;
};

// The keychain items both programs share.
namespace KeychainItems {
inline const QString kBYOKService = QStringLiteral("com.halvoric.quill.byok");
inline const QString kBYOKLegacyAccount = QStringLiteral("api-key-v1");
inline const QString kBYOKAccountPrefix = QStringLiteral("api-key-v2-");
inline const QString kProductSessionService = QStringLiteral("com.halvoric.quill.product-session");

// An own API key: `account` under the own-key service.
inline KeychainItem byokKey(const QString &account)
{
    return {kBYOKService, account, true};
}
inline const KeychainItem managedInference{QStringLiteral("com.halvoric.quill.managed-inference"),
                                           QStringLiteral("credential-v1"), true};
inline const KeychainItem credentialRefresh{QStringLiteral("com.halvoric.quill.credential-refresh"),
                                            QStringLiteral("refresh-v1"), true};
inline const KeychainItem clientPolicy{QStringLiteral("com.halvoric.quill.client-policy"), QStringLiteral("policy-v1"),
                                       true};
inline const KeychainItem session{kProductSessionService, QStringLiteral("better-auth-v1"), false};
inline const KeychainItem deviceIdentity{kProductSessionService, QStringLiteral("device-v1"), false};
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
using KeychainDataRead = std::expected<std::optional<QByteArray>, KeychainItemError>;

// A record with a JSON object form, as every stored record has.
template<class T>
concept KeychainCodable = requires(const T &value, const QJsonObject &object) {
    { value.toJson() } -> std::convertible_to<QJsonObject>;
    { T::fromJson(object) } -> std::same_as<json::Decoded<T>>;
};

// Update-then-add of encoded bytes; new items are readable after first
// unlock on this device only. A duplicate at the add (another program added
// the item in between) fails with its status; the next save updates it.
KeychainWrite saveKeychainData(KeychainStore &store, const KeychainItem &item, const QByteArray &data);
// The stored bytes; absent when there is no such item. Success without data
// fails with status 0.
KeychainDataRead readKeychainData(KeychainStore &store, const KeychainItem &item);
// The same, from one answer of the store.
KeychainDataRead keychainDataOf(const KeychainCopyResult &result);
// The store's answers for several items, in order, read in one blocking
// batch (`copyDataBatch`); the functions `...Of` read each answer as the
// single reads do.
QList<KeychainCopyResult> readKeychainItems(KeychainStore &store, const QList<KeychainItem> &items);
// The same answers read in one batch
// without blocking the calling thread (`copyDataBatchAsync`); the functions
// `...Of` read each answer as the blocking reads do. `store` must outlive
// the task.
QCoro::Task<QList<KeychainCopyResult>> readKeychainItemsAsync(KeychainStore *store, QList<KeychainItem> items);
// The platform status of the delete; callers decide what it means.
int32_t deleteKeychainItem(KeychainStore &store, const KeychainItem &item);

// What giving an item its data came to: the status of the last call made,
// which call that was, and, where asked for, what the item another program
// added between the update and the add held before it was updated in turn.
struct KeychainPut {
    enum class Step { update, add, updateAfterAnothersAdd };
    int32_t status = KeychainStatus::success;
    Step step = Step::update;
    std::optional<QByteArray> anothersAdd;
};
// The update-or-add of an item both programs write: an update, an add where
// there is no item, and where another program added it in between, an
// update of that item (this write is the later one). `readAnothersAdd`
// reads that item first; a store that will not say fails the write with
// the read's status.
KeychainPut putKeychainData(KeychainStore &store, const KeychainQuery &query, const QByteArray &data,
                            KeychainAccessibility accessibility, bool readAnothersAdd = false);

// One item's new content among several written together: its bytes, or
// none to delete it. An item that has to be added is added with
// `accessibility`.
struct KeychainChange {
    KeychainQuery query;
    std::optional<QByteArray> data;
    KeychainAccessibility accessibility = KeychainAccessibility::afterFirstUnlockThisDeviceOnly;
};
// What a write of several changes together came to: every item holds its
// new content, none does (as it was, or as another program wrote it since),
// or some may, where the store refused to have them back as they were.
enum class KeychainChangesWritten { all, none, some };
// Writes the changes in order, all or none, each through putKeychainData.
// What the items hold is read first, in one batch: when the store cannot
// answer for one, nothing is written; an item that holds its new content
// already is not written again. When the store refuses a write, the items
// written before it get their earlier content back, each only where it
// still holds what this write gave it (another program's later write
// stays). Failures are logged by service, account and status.
// `alongside`, where given, runs once every change is written: a false
// answer puts the written items back the same way, as though the store had
// refused the last of them.
KeychainChangesWritten writeKeychainChangesTogether(KeychainStore &store, const QList<KeychainChange> &changes,
                                                    const std::function<bool()> &alongside = {});

// A text is kept as a bare JSON string ("..." with JSON escapes).
QByteArray encodeKeychainString(const QString &text);
json::Decoded<QString> decodeKeychainString(const QByteArray &data);

template<KeychainCodable T>
KeychainWrite saveKeychainCodable(KeychainStore &store, const KeychainItem &item, const T &value)
{
    return saveKeychainData(store, item, json::encode(value.toJson()));
}

template<KeychainCodable T>
KeychainRead<T> keychainCodableOf(const KeychainDataRead &data)
{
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

template<KeychainCodable T>
KeychainRead<T> keychainCodableOf(const KeychainCopyResult &result)
{
    return keychainCodableOf<T>(keychainDataOf(result));
}

template<KeychainCodable T>
KeychainRead<T> readKeychainCodable(KeychainStore &store, const KeychainItem &item)
{
    return keychainCodableOf<T>(readKeychainData(store, item));
}

// A text item (an own API key).
KeychainWrite saveKeychainString(KeychainStore &store, const KeychainItem &item, const QString &text);
KeychainRead<QString> readKeychainString(KeychainStore &store, const KeychainItem &item);
KeychainRead<QString> keychainStringOf(const KeychainCopyResult &result);
// Several text items in one batch of the store: each answer is what
// readKeychainString gives for its item, in order.
QList<KeychainRead<QString>> readKeychainStrings(KeychainStore &store, const QList<KeychainItem> &items);

} // namespace quill
