#include "platform/prefs/DeferredWritePreferenceSuites.h"

#include "platform/log/Log.h"
#include "platform/log/Loggers.h"


#include <condition_variable>
#include <deque>
#include <limits>
#include <thread>
#include <vector>

namespace quill {

// One deferred suite: the values written and not yet stored, and the thread
// that stores them.
class DeferredWriteSuite final : public PreferenceSuite {
public:
    DeferredWriteSuite(std::shared_ptr<PreferenceSuite> reads, std::shared_ptr<PreferenceSuite> writes,
                       QObject *callbackContext)
        : m_reads(std::move(reads)), m_writes(std::move(writes)), m_callbackContext(callbackContext),
          m_writer([this] { serve(); })
    {
    }
    ~DeferredWriteSuite() override { finish(); }

    QString name() const override { return m_reads->name(); }

    std::optional<PreferenceValue> value(const QString &key) const override
    {
        {
            std::lock_guard lock(m_mutex);
            if (const auto it = m_pending.constFind(key); it != m_pending.constEnd())
                return it->value;
        }
        // Erased only once stored: a value no longer pending is in the store.
        return m_reads->value(key);
    }

    bool setValue(const QString &key, const PreferenceValue &value) override { return queue(key, value); }
    bool remove(const QString &key) override { return queue(key, std::nullopt); }

    bool compareAndSet(const QString &key, const std::optional<PreferenceValue> &expected,
                       const std::optional<PreferenceValue> &replacement) override
    {
        std::unique_lock lock(m_mutex);
        if (m_finished) {
            lock.unlock();
            return m_writes->compareAndSet(key, expected, replacement);
        }
        for (;;) {
            if (const auto it = m_pending.find(key); it != m_pending.end()) {
                if (it->value != expected)
                    return false;
                // Follows this process's own write: stored on the same
                // condition as the write it replaces.
                replace(*it, replacement);
                lock.unlock();
                m_wake.notify_one();
                return true;
            }
            // Read without the lock (a read never waits for the disk), then
            // compared only if no write of this process came in between.
            const quint64 generation = m_generation;
            lock.unlock();
            const std::optional<PreferenceValue> stored = m_reads->value(key);
            lock.lock();
            if (m_generation != generation)
                continue;
            if (stored != expected)
                return false;
            m_pending.insert(key, Pending{replacement, true, stored, ++m_sequence});
            m_order.push_back(key);
            ++m_generation;
            lock.unlock();
            m_wake.notify_one();
            return true;
        }
    }

    std::optional<quint64> changeStamp() const override
    {
        // Moves with the store's stamp and with every change of what this
        // process reads before the store (a write queued, stored or lost).
        quint64 generation = 0;
        {
            std::lock_guard lock(m_mutex);
            generation = m_generation;
        }
        const std::optional<quint64> stored = m_reads->changeStamp();
        if (!stored)
            return std::nullopt;
        std::lock_guard lock(m_mutex);
        if (!m_given || m_givenFor != std::pair(*stored, generation)) {
            m_given = newChangeStamp();
            m_givenFor = {*stored, generation};
        }
        return m_given;
    }

    void whenWritten(std::function<void()> done) override
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_pending.isEmpty()) {
                m_waiters.push_back({m_sequence, std::move(done)});
                return;
            }
        }
        done();
    }

    // Blocks until nothing is pending.
    void waitForWrites()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_pending.isEmpty(); });
    }

    // Stores what is pending and ends the writer; later writes are stored
    // before they return.
    void finish()
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_finished)
                return;
            m_finished = true;
        }
        m_wake.notify_one();
        m_writer.join();
    }

private:
    struct Pending {
        std::optional<PreferenceValue> value; // none: removed
        // Stored only where the store still holds `expected`.
        bool conditional = false;
        std::optional<PreferenceValue> expected;
        quint64 sequence = 0; // of the newest write it holds
    };
    struct Waiter {
        quint64 sequence; // every write up to this one
        std::function<void()> done;
    };

    bool queue(const QString &key, const std::optional<PreferenceValue> &value)
    {
        std::unique_lock lock(m_mutex);
        if (m_finished) {
            lock.unlock();
            return value ? m_writes->setValue(key, *value) : m_writes->remove(key);
        }
        if (const auto it = m_pending.find(key); it != m_pending.end()) {
            replace(*it, value);
            it->conditional = false;
        } else {
            m_pending.insert(key, Pending{value, false, std::nullopt, ++m_sequence});
            m_order.push_back(key);
            ++m_generation;
        }
        lock.unlock();
        m_wake.notify_one();
        return true;
    }

    // Under the lock.
    void replace(Pending &pending, const std::optional<PreferenceValue> &value)
    {
        pending.value = value;
        pending.sequence = ++m_sequence;
        ++m_generation;
    }

    void serve()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_finished || !m_order.empty(); });
            if (m_order.empty()) {
                if (m_finished)
                    return;
                continue;
            }
            const QString key = m_order.front();
            m_order.pop_front();
            const auto it = m_pending.constFind(key);
            if (it == m_pending.constEnd())
                continue;
            const Pending taken = *it;
            lock.unlock();
            const bool stored = store(key, taken);
            lock.lock();
            settle(key, taken, stored);
        }
    }

    bool store(const QString &key, const Pending &pending)
    {
        if (pending.conditional) {
            if (m_writes->compareAndSet(key, pending.expected, pending.value))
                return true;
            // Another program wrote the key after this process read it; its
            // value is the newer one.
            logs::preferences().error(QStringLiteral("deferredWriteLost"),
                                      {{QStringLiteral("suite"), name()}, {QStringLiteral("key"), key}});
            return false;
        }
        if (pending.value ? m_writes->setValue(key, *pending.value) : m_writes->remove(key))
            return true;
        // The store logged why; reads give the stored value again.
        logs::preferences().error(QStringLiteral("deferredWriteFailed"),
                                  {{QStringLiteral("suite"), name()}, {QStringLiteral("key"), key}});
        return false;
    }

    // Under the lock, after `taken` was tried.
    void settle(const QString &key, const Pending &taken, bool stored)
    {
        const auto it = m_pending.find(key);
        if (it->sequence == taken.sequence) {
            m_pending.erase(it);
            ++m_generation;
        } else {
            // Written again meanwhile: the newer value goes next, on the
            // condition that the store holds what this process last saw.
            if (stored && it->conditional) {
                it->expected = taken.value;
            }
            m_order.push_back(key);
        }
        const quint64 oldest = oldestPending();
        std::vector<std::function<void()>> due;
        for (auto waiter = m_waiters.begin(); waiter != m_waiters.end();) {
            if (waiter->sequence < oldest) {
                due.push_back(std::move(waiter->done));
                waiter = m_waiters.erase(waiter);
            } else {
                ++waiter;
            }
        }
        for (std::function<void()> &done : due)
            QMetaObject::invokeMethod(m_callbackContext, std::move(done), Qt::QueuedConnection);
        if (m_pending.isEmpty())
            m_idle.notify_all();
    }

    quint64 oldestPending() const
    {
        quint64 oldest = std::numeric_limits<quint64>::max();
        for (const Pending &pending : m_pending)
            oldest = std::min(oldest, pending.sequence);
        return oldest;
    }

    const std::shared_ptr<PreferenceSuite> m_reads;
    const std::shared_ptr<PreferenceSuite> m_writes;
    QObject *const m_callbackContext;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    QHash<QString, Pending> m_pending;
    std::deque<QString> m_order; // keys to store, first written first
    std::vector<Waiter> m_waiters;
    quint64 m_sequence = 0;
    quint64 m_generation = 0; // moves at every change of m_pending
    bool m_finished = false;
    mutable std::optional<quint64> m_given;
    mutable std::pair<quint64, quint64> m_givenFor;
    std::thread m_writer; // last: starts once the rest is set up
};

DeferredWritePreferenceSuites::DeferredWritePreferenceSuites(std::unique_ptr<PreferenceSuites> reads,
                                                             std::unique_ptr<PreferenceSuites> writes,
                                                             QStringList deferred)
    : m_reads(std::move(reads)), m_writes(std::move(writes)), m_deferred(std::move(deferred)),
      m_callbackContext(std::make_unique<QObject>())
{
}

DeferredWritePreferenceSuites::~DeferredWritePreferenceSuites()
{
    std::lock_guard lock(m_mutex);
    for (const std::shared_ptr<DeferredWriteSuite> &suite : std::as_const(m_opened))
        suite->finish();
}

std::shared_ptr<PreferenceSuite> DeferredWritePreferenceSuites::open(const QString &name)
{
    if (!m_deferred.contains(name))
        return m_reads->open(name);
    std::lock_guard lock(m_mutex);
    if (const auto it = m_opened.constFind(name); it != m_opened.constEnd())
        return *it;
    std::shared_ptr<PreferenceSuite> reads = m_reads->open(name);
    std::shared_ptr<PreferenceSuite> writes = reads ? m_writes->open(name) : nullptr;
    if (!writes)
        return reads; // written as it is, or not opened at all
    auto suite = std::make_shared<DeferredWriteSuite>(std::move(reads), std::move(writes), m_callbackContext.get());
    m_opened.insert(name, suite);
    return suite;
}

void DeferredWritePreferenceSuites::waitForWrites()
{
    QList<std::shared_ptr<DeferredWriteSuite>> suites;
    {
        std::lock_guard lock(m_mutex);
        suites = m_opened.values();
    }
    for (const std::shared_ptr<DeferredWriteSuite> &suite : suites)
        suite->waitForWrites();
}

} // namespace quill
