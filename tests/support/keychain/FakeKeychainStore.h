#pragma once

#include "platform/keychain/KeychainStore.h"

#include <QList>
#include <QMap>

#include <mutex>
#include <tuple>

namespace quill::test {

// An in-memory keychain with the real store's addressing: an item is found by
// service, account, effective access group (absent means kSharedAccessGroup)
// and synchronisable flag. Answers 0, -25300 and -25299 like the real store,
// and can be scripted to answer any status per operation. Asynchronous
// batches answer at once, through copyData, and are counted apart from the
// blocking reads.
class FakeKeychainStore final : public KeychainStore {
public:
    enum class Operation { add, update, copyData, remove };

    struct Call {
        Operation operation = Operation::add;
        KeychainQuery query;
        std::optional<QByteArray> data; // add and update
        bool operator==(const Call &) const = default;
    };

    struct Item {
        QByteArray data;
        KeychainAccessibility accessibility = KeychainAccessibility::afterFirstUnlock;
        bool operator==(const Item &) const = default;
    };

    int32_t add(const KeychainQuery &query, const QByteArray &data, KeychainAccessibility accessibility) override
    {
        std::lock_guard lock(m_mutex);
        m_calls.append({Operation::add, query, data});
        if (const auto status = injectedWriteLocked(Operation::add))
            return *status;
        const Key key = keyOf(query);
        if (m_items.contains(key))
            return KeychainStatus::duplicateItem;
        m_items.insert(key, Item{data, accessibility});
        return KeychainStatus::success;
    }

    int32_t update(const KeychainQuery &query, const QByteArray &data) override
    {
        std::lock_guard lock(m_mutex);
        m_calls.append({Operation::update, query, data});
        if (const auto status = injectedWriteLocked(Operation::update))
            return *status;
        const auto it = m_items.find(keyOf(query));
        if (it == m_items.end())
            return KeychainStatus::itemNotFound;
        it->data = data;
        return KeychainStatus::success;
    }

    KeychainCopyResult copyData(const KeychainQuery &query) override
    {
        std::lock_guard lock(m_mutex);
        m_calls.append({Operation::copyData, query, std::nullopt});
        if (!m_answeringAsync)
            ++m_blockingReads;
        if (const auto status = injectedLocked(Operation::copyData))
            return {*status, std::nullopt};
        const auto it = m_items.constFind(keyOf(query));
        if (it == m_items.constEnd())
            return {KeychainStatus::itemNotFound, std::nullopt};
        if (m_copyWithoutData)
            return {KeychainStatus::success, std::nullopt};
        return {KeychainStatus::success, it->data};
    }

    // Answers each query through copyData, so its scripting and call record
    // hold for batches too; counts the batches.
    QList<KeychainCopyResult> copyDataBatch(const QList<KeychainQuery> &queries) override
    {
        {
            std::lock_guard lock(m_mutex);
            ++m_batches;
        }
        return KeychainStore::copyDataBatch(queries);
    }

    QCoro::Task<QList<KeychainCopyResult>> copyDataBatchAsync(QList<KeychainQuery> queries) override
    {
        {
            std::lock_guard lock(m_mutex);
            ++m_asyncBatches;
            m_answeringAsync = true;
        }
        QList<KeychainCopyResult> results = KeychainStore::copyDataBatch(queries);
        {
            std::lock_guard lock(m_mutex);
            m_answeringAsync = false;
        }
        co_return results;
    }

    int32_t remove(const KeychainQuery &query) override
    {
        std::lock_guard lock(m_mutex);
        m_calls.append({Operation::remove, query, std::nullopt});
        if (const auto status = injectedWriteLocked(Operation::remove))
            return *status;
        return m_items.remove(keyOf(query)) > 0 ? KeychainStatus::success : KeychainStatus::itemNotFound;
    }

    // --- scripting ---

    // The next `count` calls of `operation` answer `status` and change nothing
    // (even when `status` is success).
    void failNext(Operation operation, int32_t status, int count = 1)
    {
        std::lock_guard lock(m_mutex);
        for (int i = 0; i < count; ++i)
            m_queued[operation].append(status);
    }
    // The `nth` write from now (add, update and remove counted together, 1
    // the next) answers `status` and changes nothing; it comes before the
    // answers scripted per operation.
    void refuseWrite(int nth, int32_t status)
    {
        std::lock_guard lock(m_mutex);
        m_refusedWrites.insert(m_writes + nth, status);
    }
    // Another program writes right before the `nth` write from now (counted
    // as refuseWrite counts): the item holds `data` from then on, or is
    // deleted where `data` is none.
    void writeBefore(int nth, const KeychainQuery &query, std::optional<QByteArray> data)
    {
        std::lock_guard lock(m_mutex);
        m_writesBefore.insert(m_writes + nth, {keyOf(query), std::move(data)});
    }
    // Every call of `operation` answers `status` and changes nothing, until
    // cleared with std::nullopt. Queued answers of failNext come first.
    void setPersistentStatus(Operation operation, std::optional<int32_t> status)
    {
        std::lock_guard lock(m_mutex);
        if (status)
            m_persistent.insert(operation, *status);
        else
            m_persistent.remove(operation);
    }
    // copyData of an existing item answers success without data.
    void setCopyAnswersWithoutData(bool withoutData)
    {
        std::lock_guard lock(m_mutex);
        m_copyWithoutData = withoutData;
    }
    // Stores (or replaces) an item without recording a call (test setup).
    void seed(const KeychainQuery &query, const QByteArray &data,
              KeychainAccessibility accessibility = KeychainAccessibility::afterFirstUnlock)
    {
        std::lock_guard lock(m_mutex);
        m_items.insert(keyOf(query), Item{data, accessibility});
    }

    // --- inspection ---

    std::optional<Item> item(const KeychainQuery &query) const
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_items.constFind(keyOf(query));
        if (it == m_items.constEnd())
            return std::nullopt;
        return *it;
    }
    std::optional<QByteArray> storedData(const KeychainQuery &query) const
    {
        const auto found = item(query);
        return found ? std::optional<QByteArray>(found->data) : std::nullopt;
    }
    std::optional<KeychainAccessibility> accessibility(const KeychainQuery &query) const
    {
        const auto found = item(query);
        return found ? std::optional<KeychainAccessibility>(found->accessibility) : std::nullopt;
    }
    bool contains(const KeychainQuery &query) const { return item(query).has_value(); }
    int itemCount() const
    {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(m_items.size());
    }
    QList<Call> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    int callCount(Operation operation) const
    {
        std::lock_guard lock(m_mutex);
        int count = 0;
        for (const Call &call : m_calls)
            count += call.operation == operation;
        return count;
    }
    void clearCalls()
    {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
        m_batches = 0;
        m_asyncBatches = 0;
        m_blockingReads = 0;
    }
    // Blocking batches (copyDataBatch).
    int batchCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_batches;
    }
    int asyncBatchCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_asyncBatches;
    }
    // Items read with a blocking call (copyData, copyDataBatch).
    int blockingReadCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_blockingReads;
    }

private:
    using Key = std::tuple<QString, QString, QString, bool>;

    static Key keyOf(const KeychainQuery &query)
    {
        return {query.service, query.account, query.accessGroup.value_or(kSharedAccessGroup), query.synchronizable};
    }

    std::optional<int32_t> injectedLocked(Operation operation)
    {
        if (auto it = m_queued.find(operation); it != m_queued.end() && !it->isEmpty())
            return it->takeFirst();
        if (const auto it = m_persistent.constFind(operation); it != m_persistent.constEnd())
            return *it;
        return std::nullopt;
    }

    std::optional<int32_t> injectedWriteLocked(Operation operation)
    {
        for (const auto &[key, data] : m_writesBefore.values(++m_writes)) {
            if (data)
                m_items.insert(key, Item{*data, KeychainAccessibility::afterFirstUnlock});
            else
                m_items.remove(key);
        }
        if (const auto it = m_refusedWrites.constFind(m_writes); it != m_refusedWrites.constEnd())
            return *it;
        return injectedLocked(operation);
    }

    mutable std::mutex m_mutex;
    QMap<Key, Item> m_items;
    QList<Call> m_calls;
    QMap<Operation, QList<int32_t>> m_queued;
    QMap<Operation, int32_t> m_persistent;
    // Writes made so far, and the answers of writes to come by their number.
    int m_writes = 0;
    QMap<int, int32_t> m_refusedWrites;
    // Another program's writes, by the number of the write they come before.
    QMultiMap<int, std::pair<Key, std::optional<QByteArray>>> m_writesBefore;
    bool m_copyWithoutData = false;
    bool m_answeringAsync = false;
    int m_batches = 0;
    int m_asyncBatches = 0;
    int m_blockingReads = 0;
};

} // namespace quill::test
