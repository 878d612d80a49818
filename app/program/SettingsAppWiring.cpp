#include "SettingsAppWiring.h"

#include "platform/inputsources/IbusAddressFile.h"

#include <QProcessEnvironment>

namespace quill {

SettingsAppServices settingsAppServices(ProgramServices &services, InstallerPlatform &installer,
                                        WindowInputMethod windowInputMethod)
{
    return SettingsAppServices{
        .settings = services.settings(),
        .scheduler = services.scheduler(),
        .http = services.http(),
        .urlOpener = services.urlOpener(),
        .launcher = installer.launcher(),
        .analytics = services.productAnalytics(),
        .networkTelemetry = services.networkTelemetry(),
        .refreshGate = services.refreshGate(),
        .packCache = services.packCache(),
        .notifications = services.notifications(),
        .controlPlane = services.controlPlaneClient(),
        .installer = installer.services(),
        .currentDesktop = installer.currentDesktop(),
        .keymap = services.sessionKeymap(),
        .bundleInfo = [&services] { return services.bundleInfo(); },
        .windowInputMethod = std::move(windowInputMethod),
    };
}

WindowInputMethod chooseWindowInputMethod()
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString requested = environment.value(QStringLiteral("QT_IM_MODULE"));
    const WindowInputMethod chosen = WindowInputMethod::choose(requested, IbusAddressFile::daemonRuns(environment),
                                                               IbusAddressFile::isNotAFile(environment));
    // It stays set: what the program starts (the desktop's settings) finds
    // the same daemon, as in a session that sets it for every application.
    if (chosen.module.isEmpty())
        qunsetenv("QT_IM_MODULE");
    else if (chosen.module != requested)
        qputenv("QT_IM_MODULE", chosen.module.toLocal8Bit());
    return chosen;
}

} // namespace quill
