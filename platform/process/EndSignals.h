#pragma once

#include <functional>
#include <memory>

namespace quill {

// The signals that ask a process to end (SIGTERM, SIGINT, SIGHUP), taken on a
// thread of their own: each is logged as it comes, then `asked` runs on the
// main thread (none: the process ends in its own time). They are taken so
// also while the main thread is busy or waiting, as when it gives back what it
// changed (`ibus exit` sends SIGTERM twice). Once stopped or dropped, they
// take their default action again.
class EndSignals {
public:
    explicit EndSignals(std::function<void()> asked = {});
    ~EndSignals();
    EndSignals(const EndSignals &) = delete;
    EndSignals &operator=(const EndSignals &) = delete;

    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace quill
