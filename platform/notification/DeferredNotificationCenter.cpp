/*
 * Holds observations back until connect, then passes them to the real centre. The returned handle
 * alone owns a waiting entry, and the list here points to it weakly. Connecting stores the real
 * observation inside that entry, so the handle the caller already has now controls it.
 */
#include "DeferredNotificationCenter.h"

#include <QString>

namespace quill {

struct DeferredNotificationCenter::Waiting {
    QString name;
    std::function<void()> handler;
    // The real centre's observation, once connected.
    std::unique_ptr<NotificationObservation> observation;
};

namespace {

// Dropping it drops what it holds: the real observation, or the one waiting.
class HeldObservation final : public NotificationObservation {
public:
    explicit HeldObservation(std::shared_ptr<void> held) : m_held(std::move(held)) {}

private:
    std::shared_ptr<void> m_held;
};

} // namespace

DeferredNotificationCenter::DeferredNotificationCenter(std::function<DistributedNotificationCenter &()> connectedCenter)
    : m_connectedCenter(std::move(connectedCenter))
{
}

DeferredNotificationCenter::~DeferredNotificationCenter() = default;

void DeferredNotificationCenter::connect()
{
    if (m_center)
        return;
    // Set before the loop, so an observe call made during it goes straight to the real centre. The
    // pointer does not own that centre, which must outlive its use here.
    m_center = &m_connectedCenter();
    for (const std::weak_ptr<Waiting> &entry : std::exchange(m_waiting, {})) {
        if (const std::shared_ptr<Waiting> waiting = entry.lock())
            waiting->observation = m_center->observe(waiting->name, waiting->handler);
    }
}

void DeferredNotificationCenter::post(const QString &name)
{
    connect();
    m_center->post(name);
}

std::unique_ptr<NotificationObservation> DeferredNotificationCenter::observe(const QString &name,
                                                                             std::function<void()> handler)
{
    if (m_center)
        return m_center->observe(name, std::move(handler));
    // Clears entries whose handles were dropped, so observing and dropping repeatedly before
    // connect does not grow the list.
    std::erase_if(m_waiting, [](const std::weak_ptr<Waiting> &entry) { return entry.expired(); });
    auto waiting = std::make_shared<Waiting>(Waiting{name, std::move(handler), nullptr});
    m_waiting.push_back(waiting);
    return std::make_unique<HeldObservation>(std::move(waiting));
}

} // namespace quill
