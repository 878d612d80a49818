#pragma once

#include "platform/cancel/CancellationToken.h"

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

namespace quill {

// Cancels delayed work. Copies share the work; cancelling after the work ran,
// or twice, does nothing. Dropping the handle does not cancel.
class ScheduledWork {
public:
    ScheduledWork() = default;
    explicit ScheduledWork(std::shared_ptr<bool> cancelled) : m_cancelled(std::move(cancelled)) {}
    void cancel() const
    {
        if (m_cancelled)
            *m_cancelled = true;
    }
    bool isCancelled() const { return m_cancelled && *m_cancelled; }

private:
    std::shared_ptr<bool> m_cancelled;
};

// Delayed work on the main thread. The Qt scheduler runs it from the event
// loop; the manual scheduler of the tests runs it when virtual time advances.
// Delays are microseconds, so that a wait shorter than a millisecond is
// not rounded up to one.
class Scheduler {
public:
    virtual ~Scheduler() = default;
    virtual ScheduledWork postAfter(std::chrono::microseconds delay, std::function<void()> work) = 0;

    // Awaitable pause for a coroutine on the main thread. Resumes with true
    // once `delay` has passed, or with false soon after `cancellation` fires
    // (through a posted call, never inside `cancel`); a token cancelled
    // before the wait does not suspend at all. Cancel from the main thread.
    class SleepAwaiter;
    SleepAwaiter sleep(std::chrono::microseconds delay, CancellationToken cancellation);
};

class Scheduler::SleepAwaiter {
public:
    SleepAwaiter(Scheduler &scheduler, std::chrono::microseconds delay, CancellationToken cancellation);

    bool await_ready() const noexcept { return m_cancellation.isCancelled(); }
    void await_suspend(std::coroutine_handle<> handle);
    bool await_resume();

private:
    struct State;
    Scheduler &m_scheduler;
    std::chrono::microseconds m_delay;
    CancellationToken m_cancellation;
    std::shared_ptr<State> m_state;
};

class QtScheduler final : public Scheduler {
public:
    ScheduledWork postAfter(std::chrono::microseconds delay, std::function<void()> work) override;
};

} // namespace quill
