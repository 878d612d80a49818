/*
 * Delivers notifications by calling handlers directly, on the poster's thread and before post()
 * returns. The centre and its observations share one observer list: observe() adds an entry, and
 * destroying the returned observation removes it.
 */
#pragma once

#include "platform/notification/DistributedNotificationCenter.h"

#include <QStringList>

#include <vector>

namespace quill::test {

// Notifications within the test: a post reaches the observers of its name at
// once. Records every post.
class FakeNotificationCenter final : public DistributedNotificationCenter {
public:
    void post(const QString &name) override
    {
        // Recorded before delivery, so a handler already finds this post in posted(). A direct
        // deliver() call leaves no record.
        m_posted.append(name);
        deliver(name);
    }

    std::unique_ptr<NotificationObservation> observe(const QString &name, std::function<void()> handler) override
    {
        // Ids start at 1 and are not reused, so two observers of the same name can be removed
        // separately.
        const quint64 id = ++m_nextId;
        m_observers->push_back({id, name, std::move(handler)});
        return std::make_unique<Observation>(m_observers, id);
    }

    // A notification posted by another process.
    void deliver(const QString &name)
    {
        // Handlers are copied out first because one may add or drop observers, which would
        // invalidate an iteration over the shared list. An observer added meanwhile waits for the
        // next delivery.
        std::vector<std::function<void()>> handlers;
        for (const Observer &observer : *m_observers) {
            if (observer.name == name)
                handlers.push_back(observer.handler);
        }
        for (const auto &handler : handlers)
            handler();
    }

    const QStringList &posted() const { return m_posted; }
    std::size_t observerCount() const { return m_observers->size(); }

private:
    struct Observer {
        quint64 id;
        QString name;
        std::function<void()> handler;
    };
    class Observation final : public NotificationObservation {
    public:
        Observation(std::weak_ptr<std::vector<Observer>> observers, quint64 id) : m_observers(std::move(observers)), m_id(id) {}
        ~Observation() override
        {
            if (const auto observers = m_observers.lock())
                std::erase_if(*observers, [this](const Observer &observer) { return observer.id == m_id; });
        }

    private:
        // Weak, so an observation may outlive the centre: lock() then gives null and there is
        // nothing to remove.
        std::weak_ptr<std::vector<Observer>> m_observers;
        quint64 m_id;
    };

    std::shared_ptr<std::vector<Observer>> m_observers = std::make_shared<std::vector<Observer>>();
    quint64 m_nextId = 0;
    QStringList m_posted;
};

} // namespace quill::test
