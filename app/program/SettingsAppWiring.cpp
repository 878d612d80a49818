#include "SettingsAppWiring.h"

namespace quill {

SettingsAppServices settingsAppServices(ProgramServices &services, InstallerPlatform &installer)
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
    };
}

} // namespace quill
