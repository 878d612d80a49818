#include "SettingsAppWiring.h"

#include "app/shell/model/WindowPlatform.h"
#include "platform/inputsources/IbusAddressFile.h"
#include "platform/inputsources/ibus/IbusConnector.h"

#include <QProcessEnvironment>

namespace quill {

namespace {

// The longest the start waits for the session's IBus daemon to answer.
constexpr std::chrono::milliseconds kWindowDaemonBound{1000};

} // namespace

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
        .activeEngine = installer.activeEngine(),
    };
}

WindowInputMethod chooseWindowInputMethod()
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString requested = environment.value(QStringLiteral("QT_IM_MODULE"));
    const std::optional<IbusAddressFile::Contents> daemon =
        IbusAddressFile::runningDaemon(IbusAddressFile::path(environment, IbusAddressFile::localMachineId()));
    const bool notAFile = IbusAddressFile::isNotAFile(environment);
    WindowInputMethod chosen = WindowInputMethod::choose(requested, daemon.has_value(), notAFile);
    // Qt's IBus module, made with the application object, waits for the
    // daemon's answers without a bound: the daemon has to answer first.
    if (chosen.module == u"ibus" && daemon && !IbusConnector::answersWithin(daemon->address, kWindowDaemonBound))
        chosen = WindowInputMethod::choose(requested, true, notAFile, true);
    // It stays set: what the program starts (the desktop's settings) finds
    // the same daemon, as in a session that sets it for every application.
    if (chosen.module.isEmpty())
        qunsetenv("QT_IM_MODULE");
    else if (chosen.module != requested)
        qputenv("QT_IM_MODULE", chosen.module.toLocal8Bit());
    return chosen;
}

WindowPlatformArguments::WindowPlatformArguments(int argc, char **argv)
    : m_option(QByteArrayLiteral("-platform")),
      m_platform(WindowPlatform::choose(QProcessEnvironment::systemEnvironment()).toLatin1())
{
    m_values.assign(argv, argv + argc);
    if (!m_platform.isEmpty() && !m_values.empty()) {
        // After the program's name: what follows it may be URLs.
        m_values.insert(m_values.begin() + 1, {m_option.data(), m_platform.data()});
    }
    m_count = int(m_values.size());
    m_values.push_back(nullptr);
}

} // namespace quill
