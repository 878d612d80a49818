#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace quill {

class CancellationRegistration;

// Lets the one who started a wait or a transfer stop it. Copies share one
// flag; cancelling is thread-safe, idempotent, and does nothing to work that
// has already finished. A default-constructed token is a fresh one that
// nobody has cancelled yet.
class CancellationToken {
public:
    CancellationToken();

    void cancel() const;
    bool isCancelled() const;

    // For whatever waits on the token: `callback` runs once when the token is
    // cancelled (at once, on this thread, when it already is), on the
    // cancelling thread, outside any lock. Several callbacks may be
    // registered; each stays until its registration is dropped.
    [[nodiscard]] CancellationRegistration onCancel(std::function<void()> callback) const;

private:
    friend class CancellationRegistration;
    struct State;
    std::shared_ptr<State> m_state;
};

// Keeps one callback on a token; dropping it removes the callback, so a wait
// that finished leaves nothing behind on a long-lived token.
class CancellationRegistration {
public:
    CancellationRegistration() = default;
    ~CancellationRegistration();
    CancellationRegistration(CancellationRegistration &&other) noexcept;
    CancellationRegistration &operator=(CancellationRegistration &&other) noexcept;
    CancellationRegistration(const CancellationRegistration &) = delete;
    CancellationRegistration &operator=(const CancellationRegistration &) = delete;

    void reset();

private:
    friend class CancellationToken;
    CancellationRegistration(std::weak_ptr<CancellationToken::State> state, std::uint64_t id)
        : m_state(std::move(state)), m_id(id)
    {
    }

    std::weak_ptr<CancellationToken::State> m_state;
    std::uint64_t m_id = 0;
};

} // namespace quill
