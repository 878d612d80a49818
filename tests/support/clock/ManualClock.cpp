#include "ManualClock.h"

#include <cmath>

namespace quill::test {

ManualClock::ManualClock(QDateTime start) : m_wallAtZero(std::move(start)) {}

QDateTime ManualClock::now() const
{
    return m_wallAtZero.addMSecs(std::llround((m_uptime - 1000.0 + m_wallOffset) * 1000.0));
}

ScheduledWork ManualClock::postAfter(std::chrono::milliseconds delay, std::function<void()> work)
{
    auto cancelled = std::make_shared<bool>(false);
    const double due = m_uptime + std::max<double>(0, static_cast<double>(delay.count()) / 1000.0);
    m_queue.emplace(due, Item{std::move(work), cancelled});
    return ScheduledWork(cancelled);
}

void ManualClock::advance(double seconds)
{
    const double target = m_uptime + std::max(0.0, seconds);
    while (!m_queue.empty() && m_queue.begin()->first <= target) {
        auto node = m_queue.extract(m_queue.begin());
        m_uptime = std::max(m_uptime, node.key());
        if (!*node.mapped().cancelled) {
            *node.mapped().cancelled = true;
            node.mapped().work();
        }
    }
    m_uptime = target;
}

void ManualClock::setWallTime(const QDateTime &time)
{
    m_wallOffset += static_cast<double>(now().msecsTo(time)) / 1000.0;
}

std::size_t ManualClock::pendingCount() const
{
    std::size_t n = 0;
    for (const auto &[due, item] : m_queue)
        n += *item.cancelled ? 0 : 1;
    return n;
}

} // namespace quill::test
