#pragma once

#include "shared/engine/AINetwork.h"

#include <QUrl>

#include <chrono>
#include <optional>

namespace quill {

// Warms the managed gateway's connection so the user's next conversion does
// not pay for name lookup, TCP and TLS: a cheap health request over the same
// transport, at most one a minute. One per process, on the main thread. A
// warm-up is timed, logged and sampled like a model request and never
// reports a failure to anybody.
class ManagedAIConnectionWarmState {
public:
    static constexpr std::chrono::seconds kMinimumInterval{60};
    static constexpr std::chrono::milliseconds kTimeout{5'000};

    explicit ManagedAIConnectionWarmState(AINetwork network);

    // The gateway's health URL for a base URL: same scheme, user, host and
    // port, the path "/health/liveliness", no query or fragment. None unless
    // the scheme is exactly "https" and there is a host.
    static std::optional<QUrl> healthURL(const QString &baseURL);

    // Starts one warm-up unless one started less than a minute ago; the
    // throttle is checked and set before anything is sent, so a failed or
    // slow attempt holds off the next one too. Returns at once.
    void preconnect(QUrl healthURL);

    // Uptime at which the last warm-up started, if any.
    std::optional<std::chrono::nanoseconds> lastAttemptUptime() const { return m_lastAttemptUptime; }

private:
    AINetwork m_network;
    std::optional<std::chrono::nanoseconds> m_lastAttemptUptime;
};

} // namespace quill
