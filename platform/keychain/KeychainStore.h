#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace quill {

// Platform statuses of keychain calls, as the callers interpret them.
namespace KeychainStatus {
inline constexpr int32_t success = 0;
inline constexpr int32_t itemNotFound = -25300;
inline constexpr int32_t duplicateItem = -25299;
inline constexpr int32_t param = -50;            // malformed query
inline constexpr int32_t notAvailable = -25291;  // no secret store answers
inline constexpr int32_t interactionNotAllowed = -25308; // store locked
inline constexpr int32_t decode = -26275;        // stored item unreadable
inline constexpr int32_t internalComponent = -2070; // any other failure of the store
} // namespace KeychainStatus

// The one access group both programs belong to. Items that name no group land
// in it, so a query without a group and one naming it address the same item.
inline const QString kSharedAccessGroup = QStringLiteral("ZP5W2N8Q6H.com.halvoric.quill.credentials");

enum class KeychainAccessibility { afterFirstUnlock, afterFirstUnlockThisDeviceOnly };

// Addresses one generic-password item. A synchronisable item and a plain one
// with the same service and account are different items.
struct KeychainQuery {
    QString service;
    QString account;
    std::optional<QString> accessGroup = std::nullopt; // absent: the default (shared) group
    bool synchronizable = false;

    bool operator==(const KeychainQuery &) const = default;
};

struct KeychainCopyResult {
    int32_t status = KeychainStatus::success;
    std::optional<QByteArray> data; // absent when the store answered without data

    bool operator==(const KeychainCopyResult &) const = default;
};

// Generic-password items of the desktop's secret store. Every call goes to
// the store; nothing is cached. The calls are synchronous, except
// copyDataBatchAsync, which the input method's main thread reads with.
class KeychainStore {
public:
    virtual ~KeychainStore() = default;

    // Adds a new item; duplicateItem when it exists already.
    virtual int32_t add(const KeychainQuery &query, const QByteArray &data, KeychainAccessibility accessibility) = 0;
    // Replaces the data of an existing item, keeping its other attributes;
    // itemNotFound when there is none.
    virtual int32_t update(const KeychainQuery &query, const QByteArray &data) = 0;
    virtual KeychainCopyResult copyData(const KeychainQuery &query) = 0;
    virtual int32_t remove(const KeychainQuery &query) = 0;

    // Reads several items at once: one answer per query, in order, each what
    // copyData would answer for it. A store that pays a round trip per call
    // overrides this to read them all in fewer.
    virtual QList<KeychainCopyResult> copyDataBatch(const QList<KeychainQuery> &queries)
    {
        QList<KeychainCopyResult> results;
        results.reserve(queries.size());
        for (const KeychainQuery &query : queries)
            results.append(copyData(query));
        return results;
    }

    // The answers copyDataBatch gives, without blocking the calling thread:
    // the store's calls go out at once and the task finishes from the event
    // loop once they are answered. A store that answers at once (in memory)
    // keeps this, which answers through copyDataBatch.
    virtual QCoro::Task<QList<KeychainCopyResult>> copyDataBatchAsync(QList<KeychainQuery> queries)
    {
        co_return copyDataBatch(queries);
    }
};

} // namespace quill
