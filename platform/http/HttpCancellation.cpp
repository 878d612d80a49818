/*
 * Guards a one-way flag and a single callback slot with one mutex, so when a cancel races a
 * registration, whichever comes second runs the callback.
 */
#include "HttpCancellation.h"

#include <mutex>

namespace quill {

struct HttpCancellation::State {
    std::mutex mutex;
    bool cancelled = false;
    std::function<void()> callback;
};

HttpCancellation::HttpCancellation() : m_state(std::make_shared<State>()) {}

void HttpCancellation::cancel() const
{
    std::function<void()> callback;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->cancelled)
            return;
        m_state->cancelled = true;
        callback = std::move(m_state->callback);
    }
    // Runs with the lock released, because the callback may use this object again and the mutex is
    // not recursive.
    if (callback)
        callback();
}

bool HttpCancellation::isCancelled() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->cancelled;
}

void HttpCancellation::onCancel(std::function<void()> callback) const
{
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->cancelled) {
            m_state->callback = std::move(callback);
            return;
        }
    }
    if (callback)
        callback();
}

} // namespace quill
