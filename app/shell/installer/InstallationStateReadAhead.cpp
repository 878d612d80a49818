#include "app/shell/installer/InstallationStateReadAhead.h"

#include "app/shell/installer/InputMethodInstaller.h"

namespace quill {

InstallationStateReadAhead::InstallationStateReadAhead(const InputMethodInstallerServices &services)
    : m_read(std::async(std::launch::async, [services] { return InputMethodInstaller::installationState(services); }))
{
}

InstallationStateReadAhead::~InstallationStateReadAhead()
{
    if (m_read.valid())
        m_read.wait();
}

std::optional<InputMethodInstallationState> InstallationStateReadAhead::take()
{
    const std::lock_guard lock(m_mutex);
    if (!m_read.valid())
        return std::nullopt;
    return m_read.get();
}

} // namespace quill
