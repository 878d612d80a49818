#pragma once

#include "app/shell/installer/InputMethodInstaller.h"
#include "app/shell/model/WindowInputMethod.h"
#include "platform/bundle/BundleInfo.h"
#include "platform/clock/Scheduler.h"
#include "platform/http/HttpTransport.h"
#include "platform/inputsources/ActiveEngineWatch.h"
#include "platform/keyboard/SessionKeymap.h"
#include "platform/notification/DistributedNotificationCenter.h"
#include "platform/workspace/DesktopLauncher.h"
#include "platform/workspace/UrlOpener.h"
#include "shared/account/client/QuillvaneControlPlaneClient.h"
#include "shared/account/credentials/RefreshGate.h"
#include "shared/resources/lexicon/LexiconPackStore.h"
#include "shared/settings/SettingsContext.h"
#include "shared/telemetry/NetworkTelemetryReporter.h"
#include "shared/telemetry/ProductAnalytics.h"

#include <functional>

namespace quill {

// What the settings window and its pages work with, cut from the program's
// services (the program's main) or made of fakes (tests, the gallery). Holds
// references; whoever builds it keeps what they refer to alive for as long as
// the window exists.
struct SettingsAppServices {
    SettingsContext settings;
    Scheduler &scheduler;
    HttpTransport &http;
    UrlOpener &urlOpener;
    DesktopLauncher &launcher;
    ProductAnalytics &analytics;
    NetworkTelemetryReporter &networkTelemetry;
    RefreshGate &refreshGate;
    LexiconPackCache &packCache;
    DistributedNotificationCenter &notifications;
    QuillvaneControlPlaneClient controlPlane;
    InputMethodInstallerServices installer;
    // The desktop the session runs ("GNOME", "KDE"...), for its settings panels.
    QString currentDesktop;
    // The session's keymap: whether the Caps key converts here, for the
    // pages that name the Convert key.
    SessionKeymap &keymap;
    // The program's information file (version, build, origins).
    std::function<BundleInfo()> bundleInfo;
    // How the window's own fields reach the input method (the practice field).
    WindowInputMethod windowInputMethod = WindowInputMethod::throughIbus();
    // The input source a key typed now goes to (the practice field's); none: not known.
    ActiveEngineWatch *activeEngine = nullptr;

    LexiconPackStore packStore() const
    {
        return LexiconPackStore(settings.suites, settings.clock, packCache, settings.configCache);
    }
};

} // namespace quill
