/*
 * Lets a coroutine await a text change or a deadline, whichever comes first. The awaiter and the
 * pending list share one state for each wait, and the first call to settle it fixes the result. A
 * suspended coroutine then resumes in a task posted to the scheduler, not inside the call that
 * settled it.
 */
#include "TextChangeWaiters.h"

#include <algorithm>
#include <utility>

namespace quill {

namespace detail {

struct TextChangeState {
    explicit TextChangeState(Scheduler &scheduler) : scheduler(scheduler) {}

    // Settles the wait once; a coroutine already suspended on it resumes
    // from the event loop.
    static void resolve(const std::shared_ptr<TextChangeState> &state, bool changed)
    {
        if (state->result)
            return;
        state->result = changed;
        state->deadline.cancel();
        // With no handle, nothing has suspended yet: a later co_await finds the result in
        // await_ready and carries straight on.
        if (state->handle)
            state->scheduler.postAfter(std::chrono::milliseconds::zero(),
                                       [state] { std::exchange(state->handle, {}).resume(); });
    }

    // Held by reference, so the scheduler must outlive the state.
    Scheduler &scheduler;
    std::optional<bool> result;
    std::coroutine_handle<> handle;
    ScheduledWork deadline;
};

} // namespace detail

using detail::TextChangeState;

TextChangeWait::TextChangeWait(std::shared_ptr<TextChangeState> state) : m_state(std::move(state)) {}

bool TextChangeWait::await_ready() const noexcept
{
    return m_state->result.has_value();
}

void TextChangeWait::await_suspend(std::coroutine_handle<> handle) noexcept
{
    m_state->handle = handle;
}

bool TextChangeWait::await_resume() const noexcept
{
    return m_state->result.value_or(false);
}

TextChangeWaiters::~TextChangeWaiters()
{
    resolveAll(false);
}

TextChangeWait TextChangeWaiters::wait(std::chrono::milliseconds deadline)
{
    auto state = std::make_shared<TextChangeState>(m_scheduler);
    // A wait that its deadline settled stays listed until this sweep.
    std::erase_if(m_pending, [](const auto &pending) { return pending->result.has_value(); });
    m_pending.push_back(state);
    // The state owns this timer, so the callback holds the state weakly rather than keep it alive.
    state->deadline = m_scheduler.postAfter(deadline, [weak = std::weak_ptr(state)] {
        if (auto expired = weak.lock())
            TextChangeState::resolve(expired, false);
    });
    return TextChangeWait(state);
}

bool TextChangeWaiters::hasPending() const
{
    return std::any_of(m_pending.begin(), m_pending.end(), [](const auto &pending) { return !pending->result; });
}

void TextChangeWaiters::resolveAll(bool changed)
{
    // Emptying the list first means a wait added later needs a change of its own.
    for (const auto &state : std::exchange(m_pending, {}))
        TextChangeState::resolve(state, changed);
}

} // namespace quill
