/*
 * Tells stale tickets by comparing their saved number with a shared counter that begin and reset
 * raise.
 */
#include "RequestGuard.h"

namespace quill {

bool RequestTicket::isCurrent() const
{
    const auto generation = m_generation.lock();
    return generation && *generation == m_mine;
}

RequestGuard::RequestGuard() : m_generation(std::make_shared<std::uint64_t>(0)) {}

RequestGuard::~RequestGuard()
{
    m_current.cancel();
}

RequestTicket RequestGuard::begin()
{
    reset();
    return RequestTicket(m_generation, *m_generation, m_current);
}

void RequestGuard::reset()
{
    // Raised before cancelling, so callbacks run by cancel already see their ticket as stale.
    ++*m_generation;
    m_current.cancel();
    m_current = CancellationToken();
}

} // namespace quill
