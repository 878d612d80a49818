#pragma once

#include <QCoroTask>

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
class Scheduler {
public:
    virtual ~Scheduler() = default;
    virtual ScheduledWork postAfter(std::chrono::milliseconds delay, std::function<void()> work) = 0;

    // Awaitable pause for a coroutine running on the main thread.
    auto sleep(std::chrono::milliseconds delay)
    {
        struct Awaiter {
            Scheduler *scheduler;
            std::chrono::milliseconds delay;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> handle)
            {
                scheduler->postAfter(delay, [handle] { handle.resume(); });
            }
            void await_resume() const noexcept {}
        };
        return Awaiter{this, delay};
    }
};

class QtScheduler final : public Scheduler {
public:
    ScheduledWork postAfter(std::chrono::milliseconds delay, std::function<void()> work) override;
    static QtScheduler &instance();
};

} // namespace quill
