#pragma once

#include "platform/cancel/CancellationToken.h"

#include <cstdint>
#include <memory>

namespace quill {

class RequestGuard;

// What a task keeps to learn, when its result arrives, whether anyone still
// wants it. Copyable; main thread only.
class RequestTicket {
public:
    // False once a newer request began, the guard was reset, or the guard
    // (the controller or page that asked) is gone.
    bool isCurrent() const;
    // Cancelled at the same moments, for the waits and transfers of the task
    // that should stop with it.
    const CancellationToken &cancellation() const { return m_cancellation; }

private:
    friend class RequestGuard;
    RequestTicket(std::weak_ptr<const std::uint64_t> generation, std::uint64_t mine, CancellationToken cancellation)
        : m_generation(std::move(generation)), m_mine(mine), m_cancellation(std::move(cancellation))
    {
    }

    std::weak_ptr<const std::uint64_t> m_generation;
    std::uint64_t m_mine = 0;
    CancellationToken m_cancellation;
};

// Drops results that are no longer current: each `begin` supersedes the
// ticket handed out before it. Owned by the object the results are for, so
// its destruction also makes every ticket stale. Main thread only.
//
//   RequestTicket ticket = m_requests.begin();
//   auto result = co_await fetch(ticket.cancellation());
//   if (!ticket.isCurrent()) co_return;   // a newer request or the owner took over
class RequestGuard {
public:
    RequestGuard();
    ~RequestGuard();
    RequestGuard(const RequestGuard &) = delete;
    RequestGuard &operator=(const RequestGuard &) = delete;

    // A new current ticket; the previous one becomes stale and is cancelled.
    RequestTicket begin();
    // No ticket is current any more (the owner was reset).
    void reset();

private:
    std::shared_ptr<std::uint64_t> m_generation;
    CancellationToken m_current;
};

} // namespace quill
