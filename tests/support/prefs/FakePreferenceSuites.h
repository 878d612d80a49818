#pragma once

#include "platform/prefs/PreferenceSuite.h"

#include <QList>
#include <QMap>
#include <QSet>

#include <cmath>
#include <memory>
#include <mutex>

namespace quill::test {

// One call made on a FakePreferenceSuite, in order.
struct FakePreferenceCall {
    enum class Kind { value, setValue, remove, compareAndSet };
    Kind kind = Kind::value;
    QString key;
    std::optional<PreferenceValue> value; // written value (setValue, compareAndSet replacement)

    bool operator==(const FakePreferenceCall &) const = default;
};

// An in-memory suite with the real one's semantics: typed values, absent kept
// apart from false, dates kept to the millisecond, an invalid date or NaN refused,
// every read answered from the current contents, a new change stamp after
// every change (seeding too). Writes can be made to fail.
class FakePreferenceSuite final : public PreferenceSuite {
public:
    explicit FakePreferenceSuite(QString name) : m_name(std::move(name)) {}

    QString name() const override { return m_name; }

    std::optional<PreferenceValue> value(const QString &key) const override
    {
        std::lock_guard lock(m_mutex);
        m_calls.append({FakePreferenceCall::Kind::value, key, std::nullopt});
        const auto it = m_values.constFind(key);
        if (it == m_values.constEnd())
            return std::nullopt;
        return *it;
    }

    bool setValue(const QString &key, const PreferenceValue &value) override
    {
        std::lock_guard lock(m_mutex);
        m_calls.append({FakePreferenceCall::Kind::setValue, key, value});
        const std::optional<PreferenceValue> stored = storable(value);
        if (!stored || writeFailsLocked())
            return false;
        m_values.insert(key, *stored);
        m_stamp = newChangeStamp();
        return true;
    }

    bool remove(const QString &key) override
    {
        std::lock_guard lock(m_mutex);
        m_calls.append({FakePreferenceCall::Kind::remove, key, std::nullopt});
        if (writeFailsLocked())
            return false;
        m_values.remove(key);
        m_stamp = newChangeStamp();
        return true;
    }

    bool compareAndSet(const QString &key, const std::optional<PreferenceValue> &expected,
                       const std::optional<PreferenceValue> &replacement) override
    {
        std::lock_guard lock(m_mutex);
        m_calls.append({FakePreferenceCall::Kind::compareAndSet, key, replacement});
        std::optional<PreferenceValue> current;
        if (const auto it = m_values.constFind(key); it != m_values.constEnd())
            current = *it;
        const std::optional<PreferenceValue> expectedStored = expected ? storable(*expected) : std::nullopt;
        if (expected && !expectedStored)
            return false;
        if (current != expectedStored)
            return false;
        std::optional<PreferenceValue> replacementStored;
        if (replacement) {
            replacementStored = storable(*replacement);
            if (!replacementStored)
                return false;
        }
        if (writeFailsLocked())
            return false;
        if (replacementStored)
            m_values.insert(key, *replacementStored);
        else
            m_values.remove(key);
        m_stamp = newChangeStamp();
        return true;
    }

    std::optional<quint64> changeStamp() const override
    {
        std::lock_guard lock(m_mutex);
        return m_stamp;
    }

    // --- scripting and inspection ---

    // Every following write fails (returns false, stores nothing) until cleared.
    void setWritesFail(bool fail)
    {
        std::lock_guard lock(m_mutex);
        m_writesFail = fail;
    }
    // The next `count` writes fail, later ones succeed again.
    void failNextWrites(int count)
    {
        std::lock_guard lock(m_mutex);
        m_failingWrites = count;
    }
    // Stores a value without recording a call (test setup).
    void seed(const QString &key, const PreferenceValue &value)
    {
        std::lock_guard lock(m_mutex);
        if (const auto stored = storable(value)) {
            m_values.insert(key, *stored);
            m_stamp = newChangeStamp();
        }
    }
    QMap<QString, PreferenceValue> values() const
    {
        std::lock_guard lock(m_mutex);
        return m_values;
    }
    bool contains(const QString &key) const
    {
        std::lock_guard lock(m_mutex);
        return m_values.contains(key);
    }
    QList<FakePreferenceCall> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // Number of successful-or-not write calls (setValue, remove, compareAndSet).
    int writeCallCount() const
    {
        std::lock_guard lock(m_mutex);
        int count = 0;
        for (const FakePreferenceCall &call : m_calls)
            count += call.kind != FakePreferenceCall::Kind::value;
        return count;
    }
    void clearCalls()
    {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
    }

private:
    // The value as the real suite would read it back: dates in UTC to the
    // millisecond, text through UTF-8 (an unpaired surrogate comes back as "?");
    // an invalid date or a NaN cannot be stored.
    static std::optional<PreferenceValue> storable(const PreferenceValue &value)
    {
        if (const QString *text = std::get_if<QString>(&value))
            return PreferenceValue(QString::fromUtf8(text->toUtf8()));
        if (const double *real = std::get_if<double>(&value); real && std::isnan(*real))
            return std::nullopt;
        if (const QDateTime *date = std::get_if<QDateTime>(&value)) {
            if (!date->isValid())
                return std::nullopt;
            return PreferenceValue(QDateTime::fromMSecsSinceEpoch(date->toMSecsSinceEpoch(), Qt::UTC));
        }
        return value;
    }

    bool writeFailsLocked()
    {
        if (m_writesFail)
            return true;
        if (m_failingWrites > 0) {
            --m_failingWrites;
            return true;
        }
        return false;
    }

    const QString m_name;
    mutable std::mutex m_mutex;
    QMap<QString, PreferenceValue> m_values;
    mutable QList<FakePreferenceCall> m_calls;
    quint64 m_stamp = newChangeStamp();
    bool m_writesFail = false;
    int m_failingWrites = 0;
};

// In-memory suites by name. Opening the same name again gives the same suite
// (the same stored values, as two opens of one database would). A name can be
// made unopenable, so callers' fall-back to the standard suite can be shown.
class FakePreferenceSuites final : public PreferenceSuites {
public:
    explicit FakePreferenceSuites(QString standardSuiteName = QStringLiteral("com.halvoric.inputmethod.Quillvane"))
        : m_standardSuiteName(std::move(standardSuiteName))
    {
    }

    std::shared_ptr<PreferenceSuite> open(const QString &name) override
    {
        std::lock_guard lock(m_mutex);
        m_openedNames.append(name);
        if (m_unopenable.contains(name))
            return nullptr;
        return suiteLocked(name);
    }

    QString standardSuiteName() const override { return m_standardSuiteName; }

    // --- scripting and inspection ---

    void setCannotOpen(const QString &name, bool cannotOpen = true)
    {
        std::lock_guard lock(m_mutex);
        if (cannotOpen)
            m_unopenable.insert(name);
        else
            m_unopenable.remove(name);
    }
    // The suite of `name` (created empty when new), also when it cannot be
    // opened, to seed or inspect it.
    std::shared_ptr<FakePreferenceSuite> suite(const QString &name)
    {
        std::lock_guard lock(m_mutex);
        return suiteLocked(name);
    }
    std::shared_ptr<FakePreferenceSuite> sharedSuite() { return suite(kSharedSuiteName); }
    std::shared_ptr<FakePreferenceSuite> standardSuite() { return suite(m_standardSuiteName); }
    // Every name passed to open(), in order, including refused ones.
    QStringList openedNames() const
    {
        std::lock_guard lock(m_mutex);
        return m_openedNames;
    }

private:
    std::shared_ptr<FakePreferenceSuite> suiteLocked(const QString &name)
    {
        auto &slot = m_suites[name];
        if (!slot)
            slot = std::make_shared<FakePreferenceSuite>(name);
        return slot;
    }

    const QString m_standardSuiteName;
    mutable std::mutex m_mutex;
    QMap<QString, std::shared_ptr<FakePreferenceSuite>> m_suites;
    QSet<QString> m_unopenable;
    QStringList m_openedNames;
};

} // namespace quill::test
