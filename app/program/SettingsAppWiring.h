#pragma once

#include "app/shell/installer/InstallerPlatform.h"
#include "app/shell/settingsview/SettingsAppServices.h"
#include "shared/services/ProgramServices.h"

namespace quill {

// The settings window's services cut from the program's own and the
// installer's desktop services; both must outlive the window.
SettingsAppServices settingsAppServices(ProgramServices &services, InstallerPlatform &installer,
                                        WindowInputMethod windowInputMethod);

// Chooses the input-method module Qt loads for the program's own windows
// (QT_IM_MODULE, set here where IBus's is chosen): before the application
// object is made, and before any other thread reads the environment.
WindowInputMethod chooseWindowInputMethod();

} // namespace quill
