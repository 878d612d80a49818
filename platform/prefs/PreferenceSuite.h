#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace quill {

// The value types a preference suite keeps. Each value remembers its type, so
// a Boolean false is not an absent key and an integer is not a text.
enum class PreferenceType { data, text, integer, real, boolean, textList, date };

using PreferenceValue = std::variant<QByteArray, QString, qint64, double, bool, QStringList, QDateTime>;

PreferenceType preferenceTypeOf(const PreferenceValue &value);

// Result of a typed read: absent, present with the asked type, or present with
// another type (which callers usually treat like absent, but can tell apart).
template<class T>
class PreferenceLookup {
public:
    enum class State { absent, present, otherType };

    static PreferenceLookup absentValue() { return PreferenceLookup(State::absent, T{}); }
    static PreferenceLookup otherTypeValue() { return PreferenceLookup(State::otherType, T{}); }
    static PreferenceLookup presentValue(T value) { return PreferenceLookup(State::present, std::move(value)); }

    State state() const { return m_state; }
    bool isPresent() const { return m_state == State::present; }
    bool isAbsent() const { return m_state == State::absent; }
    bool isOtherType() const { return m_state == State::otherType; }
    explicit operator bool() const { return isPresent(); }
    const T &operator*() const { return m_value; }
    const T *operator->() const { return &m_value; }
    T valueOr(T fallback) const { return isPresent() ? m_value : std::move(fallback); }
    std::optional<T> toOptional() const { return isPresent() ? std::optional<T>(m_value) : std::nullopt; }

private:
    PreferenceLookup(State state, T value) : m_state(state), m_value(std::move(value)) {}
    State m_state;
    T m_value;
};

// One named preference suite, shared by every process of the user that opens
// the same name. Nothing is cached: every read sees the latest committed write
// of any process. Writes are atomic and durable; a failed write returns false
// and leaves the stored value as it was.
class PreferenceSuite {
public:
    virtual ~PreferenceSuite() = default;

    virtual QString name() const = 0;

    // The stored value, or nullopt when the key is absent (or cannot be read).
    virtual std::optional<PreferenceValue> value(const QString &key) const = 0;
    virtual bool setValue(const QString &key, const PreferenceValue &value) = 0;
    virtual bool remove(const QString &key) = 0;

    // Writes `replacement` (nullopt removes the key) only when the stored
    // value still equals `expected` (nullopt: still absent), in one
    // transaction. Returns true when it wrote, false when the stored value
    // had changed or the write failed.
    virtual bool compareAndSet(const QString &key, const std::optional<PreferenceValue> &expected,
                               const std::optional<PreferenceValue> &replacement) = 0;

    // A number that stays the same while no value of the suite changes and
    // moves once any connection of any process may have changed one, so a
    // caller can keep what it decoded from the suite until then. Stamps are
    // unique within the process, across suites. Nullopt when the suite
    // cannot tell: then read afresh every time.
    virtual std::optional<quint64> changeStamp() const { return std::nullopt; }
    // A stamp no suite of this process has given before.
    static quint64 newChangeStamp();

    // Runs `done` once every write made through this object before the call
    // is in the store, where another program reads it: at once where writes
    // are stored before they return, else later from the event loop of the
    // thread that made the suites. For a notice that has another program read.
    virtual void whenWritten(std::function<void()> done) { done(); }

    // Typed reads.
    PreferenceLookup<QByteArray> data(const QString &key) const { return lookup<QByteArray>(key); }
    PreferenceLookup<QString> string(const QString &key) const { return lookup<QString>(key); }
    PreferenceLookup<qint64> integer(const QString &key) const { return lookup<qint64>(key); }
    PreferenceLookup<double> real(const QString &key) const { return lookup<double>(key); }
    PreferenceLookup<bool> boolean(const QString &key) const { return lookup<bool>(key); }
    PreferenceLookup<QStringList> stringList(const QString &key) const { return lookup<QStringList>(key); }
    PreferenceLookup<QDateTime> date(const QString &key) const { return lookup<QDateTime>(key); }

    // Typed writes.
    bool setData(const QString &key, const QByteArray &v) { return setValue(key, PreferenceValue(v)); }
    bool setString(const QString &key, const QString &v) { return setValue(key, PreferenceValue(v)); }
    bool setInteger(const QString &key, qint64 v) { return setValue(key, PreferenceValue(v)); }
    bool setReal(const QString &key, double v) { return setValue(key, PreferenceValue(v)); }
    bool setBoolean(const QString &key, bool v) { return setValue(key, PreferenceValue(v)); }
    bool setStringList(const QString &key, const QStringList &v) { return setValue(key, PreferenceValue(v)); }
    bool setDate(const QString &key, const QDateTime &v) { return setValue(key, PreferenceValue(v)); }

private:
    template<class T>
    PreferenceLookup<T> lookup(const QString &key) const
    {
        const std::optional<PreferenceValue> stored = value(key);
        if (!stored)
            return PreferenceLookup<T>::absentValue();
        if (const T *typed = std::get_if<T>(&*stored))
            return PreferenceLookup<T>::presentValue(*typed);
        return PreferenceLookup<T>::otherTypeValue();
    }
};

// What a caller decoded from one suite, kept with the suite's change stamp of
// that read: asked again while no value of the suite changed, it costs a
// stamp comparison and no read. Read afresh every time from a suite that has
// no stamp. Not thread-safe: one per thread that asks.
template<class T>
class StampedSuiteRead {
public:
    template<class Read>
    T current(const PreferenceSuite &suite, Read read)
    {
        // Taken before the read: a change in between moves the stamp again,
        // so the next call reads once more. Stamps are unique across suites.
        const std::optional<quint64> stamp = suite.changeStamp();
        if (stamp && m_last && m_last->stamp == *stamp)
            return m_last->value;
        T value = read(suite);
        if (stamp)
            m_last = Kept{*stamp, value};
        else
            m_last.reset();
        return value;
    }

private:
    struct Kept {
        quint64 stamp = 0;
        T value;
    };
    std::optional<Kept> m_last;
};

// Opens suites by name. `open` gives null when the suite cannot be opened
// (unreadable or corrupt database, folder not writable); callers then fall
// back to their program's own standard suite through `openOrStandard`.
class PreferenceSuites {
public:
    virtual ~PreferenceSuites() = default;

    virtual std::shared_ptr<PreferenceSuite> open(const QString &name) = 0;
    // The program's own standard suite (named after its bundle identifier).
    virtual QString standardSuiteName() const = 0;

    // `name`, or the standard suite when `name` cannot be opened. Null only
    // when neither opens.
    std::shared_ptr<PreferenceSuite> openOrStandard(const QString &name)
    {
        if (auto suite = open(name))
            return suite;
        return open(standardSuiteName());
    }
    std::shared_ptr<PreferenceSuite> openStandard() { return open(standardSuiteName()); }
};

// The suite both programs share.
inline const QString kSharedSuiteName = QStringLiteral("group.com.halvoric.quill");

} // namespace quill
