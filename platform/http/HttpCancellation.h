#pragma once

#include <functional>
#include <memory>

namespace quill {

// Lets a caller stop a request it started. Copies share one flag; cancelling
// is thread-safe, idempotent, and does nothing once the request has finished.
class HttpCancellation {
public:
    HttpCancellation();

    void cancel() const;
    bool isCancelled() const;

    // For transports: called once when the flag is set (at once when it
    // already is). A later call replaces the earlier callback.
    void onCancel(std::function<void()> callback) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace quill
