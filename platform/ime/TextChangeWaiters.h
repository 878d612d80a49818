#pragma once

#include "platform/clock/Scheduler.h"

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

namespace quill {

namespace detail {
struct TextChangeState;
}

// Awaits a text client's next report of its document: true when the client
// reported it, false when the deadline passed or the client went away first.
// One-shot; the awaiting coroutine is resumed through a posted call, never
// from inside the code that reported the change.
class TextChangeWait {
public:
    explicit TextChangeWait(std::shared_ptr<detail::TextChangeState> state);

    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> handle) noexcept;
    bool await_resume() const noexcept;

private:
    std::shared_ptr<detail::TextChangeState> m_state;
};

// The pending waits of one text client.
class TextChangeWaiters {
public:
    explicit TextChangeWaiters(Scheduler &scheduler) : m_scheduler(scheduler) {}
    // Waits still pending end as "not changed".
    ~TextChangeWaiters();
    TextChangeWaiters(const TextChangeWaiters &) = delete;
    TextChangeWaiters &operator=(const TextChangeWaiters &) = delete;

    TextChangeWait wait(std::chrono::milliseconds deadline);
    // The client reported its document: every pending wait ends with true.
    void notifyChanged() { resolveAll(true); }
    // No report can come any more (focus lost, text withdrawn): every
    // pending wait ends with false.
    void cancelAll() { resolveAll(false); }
    // A wait is still pending.
    bool hasPending() const;

private:
    void resolveAll(bool changed);

    Scheduler &m_scheduler;
    std::vector<std::shared_ptr<detail::TextChangeState>> m_pending;
};

} // namespace quill
