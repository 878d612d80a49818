#pragma once

#include "app/shell/installer/InputMethodInstallationState.h"
#include "platform/inputsources/ContextListeners.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace quill {

struct InputMethodInstallerServices;

// The installation state read once at a program's start, for the settings
// window's first system state: with the input method installed the read
// asks the IBus daemon (within its bound) besides the disk and the desktop's
// settings, so the program builds its window once the read is in
// (`whenRead`), on its event loop, instead of waiting for it. Main thread;
// the services must outlive the read.
class InstallationStateReadAhead {
public:
    explicit InstallationStateReadAhead(const InputMethodInstallerServices &services);
    InstallationStateReadAhead(const InstallationStateReadAhead &) = delete;
    InstallationStateReadAhead &operator=(const InstallationStateReadAhead &) = delete;

    // Calls `read` once the state is in (at once when it is), while
    // `context` lives.
    void whenRead(QObject *context, std::function<void()> read);
    // The state read, once; none before it is in, and afterwards, so that
    // every later reader reads afresh.
    std::optional<InputMethodInstallationState> take();

private:
    struct Reading {
        bool done = false;
        std::optional<InputMethodInstallationState> state;
        ContextListeners read;
    };
    static QCoro::Task<void> read(InputMethodInstallerServices services, std::shared_ptr<Reading> reading);

    std::shared_ptr<Reading> m_reading = std::make_shared<Reading>();
};

} // namespace quill
