/*
 * Runs one asynchronous state read from construction on and hands its result over once, through a
 * record that the object and the coroutine share.
 */
#include "app/shell/installer/InstallationStateReadAhead.h"

#include "app/shell/installer/InputMethodInstaller.h"

namespace quill {

InstallationStateReadAhead::InstallationStateReadAhead(const InputMethodInstallerServices &services)
{
    read(services, m_reading);
}

// The coroutine holds its own share of `reading`, so it can finish after the object is gone.
QCoro::Task<void> InstallationStateReadAhead::read(InputMethodInstallerServices services, std::shared_ptr<Reading> reading)
{
    InputMethodInstallationState state = co_await InputMethodInstaller::installationState(services);
    reading->state = std::move(state);
    // Set before the listeners are told, so that one calling `whenRead` again runs at once instead
    // of queueing.
    reading->done = true;
    reading->read.tell();
}

void InstallationStateReadAhead::whenRead(QObject *context, std::function<void()> read)
{
    if (m_reading->done)
        read();
    else
        m_reading->read.add(context, std::move(read));
}

std::optional<InputMethodInstallationState> InstallationStateReadAhead::take()
{
    return std::exchange(m_reading->state, std::nullopt);
}

} // namespace quill
