#pragma once

#include "app/shell/installer/InstallerPlatform.h"
#include "app/shell/settingsview/SettingsAppServices.h"
#include "shared/services/ProgramServices.h"

namespace quill {

// The settings window's services cut from the program's own and the
// installer's desktop services; both must outlive the window.
SettingsAppServices settingsAppServices(ProgramServices &services, InstallerPlatform &installer);

} // namespace quill
