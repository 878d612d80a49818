#include "ManualClock.h"

#include <algorithm>
#include <limits>

namespace quill::test {

namespace {

using std::chrono::nanoseconds;

// `base + step`, held at the largest time instead of overflowing.
nanoseconds later(nanoseconds base, nanoseconds step)
{
    return step > nanoseconds::max() - base ? nanoseconds::max() : base + step;
}

// A step or delay at or below zero runs what is already due.
nanoseconds nonNegative(nanoseconds step)
{
    return std::max(step, nanoseconds::zero());
}

// A delay in microseconds can lie beyond what nanoseconds hold: it saturates.
nanoseconds delayInNanoseconds(std::chrono::microseconds delay)
{
    if (delay <= std::chrono::microseconds::zero())
        return nanoseconds::zero();
    if (delay > std::chrono::duration_cast<std::chrono::microseconds>(nanoseconds::max()))
        return nanoseconds::max();
    return delay;
}

} // namespace

ManualClock::ManualClock(QDateTime start) : m_wallAtZero(std::move(start)) {}

QDateTime ManualClock::now() const
{
    const qint64 elapsedMs = (m_uptime - kStart + std::chrono::microseconds(500)) / std::chrono::milliseconds(1);
    return m_wallAtZero.addMSecs(elapsedMs + m_wallOffsetMs);
}

ScheduledWork ManualClock::postAfter(std::chrono::microseconds delay, std::function<void()> work)
{
    auto cancelled = std::make_shared<bool>(false);
    m_queue.emplace(later(m_uptime, delayInNanoseconds(delay)), Item{std::move(work), cancelled});
    return ScheduledWork(cancelled);
}

void ManualClock::advance(nanoseconds step)
{
    const nanoseconds target = later(m_uptime, nonNegative(step));
    while (!m_queue.empty() && m_queue.begin()->first <= target) {
        auto node = m_queue.extract(m_queue.begin());
        m_uptime = std::max(m_uptime, node.key());
        if (!*node.mapped().cancelled) {
            *node.mapped().cancelled = true;
            node.mapped().work();
        }
    }
    // Work that advanced the clock itself may have gone past the target:
    // uptime never goes backwards.
    m_uptime = std::max(m_uptime, target);
}

void ManualClock::setWallTime(const QDateTime &time)
{
    m_wallOffsetMs += now().msecsTo(time);
}

std::size_t ManualClock::pendingCount() const
{
    std::size_t n = 0;
    for (const auto &[due, item] : m_queue)
        n += *item.cancelled ? 0 : 1;
    return n;
}

} // namespace quill::test
