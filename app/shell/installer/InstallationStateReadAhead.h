#pragma once

#include "app/shell/installer/InputMethodInstallationState.h"

#include <future>
#include <mutex>
#include <optional>

namespace quill {

struct InputMethodInstallerServices;

// The installation state read once on a worker thread, for a program's
// start: with the input method installed the read asks the IBus daemon and
// the desktop's settings (about 10 ms), which the settings window's build
// would otherwise wait on. The services must outlive it, and nothing else
// may use them until the read is in (`take` waits for it). Waits for the
// read when it goes.
class InstallationStateReadAhead {
public:
    explicit InstallationStateReadAhead(const InputMethodInstallerServices &services);
    ~InstallationStateReadAhead();
    InstallationStateReadAhead(const InstallationStateReadAhead &) = delete;
    InstallationStateReadAhead &operator=(const InstallationStateReadAhead &) = delete;

    // The state read, once; none afterwards, so that every later reader
    // reads afresh.
    std::optional<InputMethodInstallationState> take();

private:
    std::mutex m_mutex;
    std::future<InputMethodInstallationState> m_read;
};

} // namespace quill
