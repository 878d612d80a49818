#pragma once

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <utility>
#include <vector>

namespace quill {

// One value that several views edit and observe: the window's settings, the
// stored interface language, the selected section. A write that leaves the
// value equal to what it was changes nothing and reports nothing; every real
// change is reported once, with the value before and after, to each
// observer in the order they subscribed.
//
// A change made by an observer while a change is being reported is reported
// after the current one has reached every observer, so each observer sees
// the changes in the order they were made.
template<class T>
class SettingsBinding {
public:
    using Observer = std::function<void(const T &before, const T &after)>;

    explicit SettingsBinding(T initial = T{}) : m_value(std::move(initial)) {}
    SettingsBinding(const SettingsBinding &) = delete;
    SettingsBinding &operator=(const SettingsBinding &) = delete;

    const T &value() const { return m_value; }

    // Stores `value`; true when it differed from the stored one.
    bool set(T value)
    {
        if (value == m_value)
            return false;
        T before = std::exchange(m_value, std::move(value));
        m_pending.emplace_back(std::move(before), m_value);
        if (!m_reporting)
            reportPending();
        return true;
    }

    // Edits a copy of the value (one field of a record) and stores it.
    template<class Edit>
    bool update(Edit edit)
    {
        T copy = m_value;
        edit(copy);
        return set(std::move(copy));
    }

    // Calls `observer` after every change until `context` is destroyed.
    void observe(QObject *context, Observer observer)
    {
        m_observers.push_back({QPointer<QObject>(context), std::move(observer)});
    }

private:
    struct Subscription {
        QPointer<QObject> context;
        Observer observer;
    };

    void reportPending()
    {
        m_reporting = true;
        while (!m_pending.empty()) {
            const std::pair<T, T> change = std::move(m_pending.front());
            m_pending.pop_front();
            std::erase_if(m_observers, [](const Subscription &s) { return s.context.isNull(); });
            // Observers may subscribe while this runs; they hear the next change.
            const std::vector<Subscription> observers = m_observers;
            for (const Subscription &subscription : observers) {
                if (!subscription.context.isNull())
                    subscription.observer(change.first, change.second);
            }
        }
        m_reporting = false;
    }

    T m_value;
    std::vector<Subscription> m_observers;
    std::deque<std::pair<T, T>> m_pending;
    bool m_reporting = false;
};

} // namespace quill
