#pragma once

#include "app/shell/installer/InstallerPlatform.h"
#include "app/shell/settingsview/SettingsAppServices.h"
#include "shared/services/ProgramServices.h"

#include <QByteArray>

#include <vector>

namespace quill {

// The settings window's services cut from the program's own and the
// installer's desktop services; both must outlive the window.
SettingsAppServices settingsAppServices(ProgramServices &services, InstallerPlatform &installer,
                                        WindowInputMethod windowInputMethod);

// Chooses the input-method module Qt loads for the program's own windows
// (QT_IM_MODULE, set here where IBus's is chosen): before the application
// object is made, and before any other thread reads the environment. Where
// it would be IBus's, the daemon's answer is waited for here, a second at
// most: Qt's module would wait for it for good.
WindowInputMethod chooseWindowInputMethod();

// The program's command line for its application object, with the platform
// its windows run on (WindowPlatform) as Qt's "-platform" option where one is
// chosen: an option, so that nothing the program starts inherits the choice,
// as it would an environment variable.
class WindowPlatformArguments {
public:
    WindowPlatformArguments(int argc, char **argv);
    WindowPlatformArguments(const WindowPlatformArguments &) = delete;
    WindowPlatformArguments &operator=(const WindowPlatformArguments &) = delete;

    // For QApplication, which keeps both and may take options out.
    int &count() { return m_count; }
    char **values() { return m_values.data(); }

private:
    QByteArray m_option;
    QByteArray m_platform;
    std::vector<char *> m_values;
    int m_count = 0;
};

} // namespace quill
