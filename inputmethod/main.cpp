// The input method: an IBus engine process that ibus-daemon starts from our
// component file.

#include "platform/ime/ibus/InputMethodServer.h"

#include "inputmethod/KeyboardGiveBack.h"
#include "inputmethod/capture/TextCapturePolicy.h"
#include "inputmethod/controller/AIClientTextActions.h"
#include "inputmethod/controller/QuillvaneInputController.h"
#include "inputmethod/controller/SyncedCredentialMerge.h"
#include "inputmethod/hostpolicy/HostPolicyStore.h"
#include "inputmethod/keymapping/CapsLockF20MappingCoordinator.h"
#include "inputmethod/keymapping/StartedLaterKeyMapping.h"
#include "inputmethod/panels/widgets/ConsentAlert.h"
#include "inputmethod/panels/widgets/QtPanelToolkit.h"
#include "platform/appearance/PortalAppearanceSource.h"
#include "platform/http/LoadedHttpTransport.h"
#include "platform/keyboard/CapsOptionRecord.h"
#include "platform/log/FileLogSink.h"
#include "platform/log/JournalLogSink.h"
#include "platform/notification/DeferredNotificationCenter.h"
#include "platform/prefs/SqlitePreferenceSuites.h"
#include "platform/process/HeapReuse.h"
#include "shared/engine/ProtectedConversionText.h"
#include "shared/services/ProgramServices.h"

#include <QApplication>
#include <QMessageBox>
#include <QScopeGuard>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <utility>

namespace {

// The daemon discards our standard error. QUILL_LOG_FILE names a file to log
// to instead of the journal, for looking at one run.
std::shared_ptr<quill::LogSink> programLogSink(const quill::ProgramIdentity &program)
{
    const QString logFile = qEnvironmentVariable("QUILL_LOG_FILE");
    return logFile.isEmpty() ? quill::backgroundLogSink(program.name) : std::make_shared<quill::FileLogSink>(logFile);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], quill::kGiveKeyboardBack) == 0)
        return quill::giveKeyboardBack(argc, argv, programLogSink(quill::ProgramIdentity::inputMethod()));
    quill::keepFreedHeapForReuse();
    // The daemon's connection comes up on GLib's worker thread while the
    // program sets itself up; serving waits for it.
    quill::InputMethodDaemonConnection daemon = quill::InputMethodDaemonConnection::begin();
    // Our own windows (panels, badges, the consent alert) go to X11 where
    // there is a display, and never through an input method, least of all
    // this one.
    quill::QtPanelToolkit::prepareEnvironment();
    // SQLite's first opening in the process (its own set-up, the shared
    // suite's checks, journal and statements: 2-3 ms, most of it first
    // touches of memory) runs on a worker thread while QApplication is made,
    // over a connection of its own that it closes; the services' opening of
    // the suite then finds it all warm. Nothing is handed back.
    const std::future<void> sqliteWarmed = std::async(std::launch::async, [] {
        quill::SqlitePreferenceSuites suites(quill::SqlitePreferenceSuites::defaultFolder(), QString());
        (void)suites.open(quill::kSharedSuiteName);
    });
    QApplication application(argc, argv);
    // Closing the consent alert must not end the input method.
    QApplication::setQuitOnLastWindowClosed(false);
    const quill::ProgramIdentity program = quill::ProgramIdentity::inputMethod();
    quill::setLogSink(programLogSink(program));
    // What the end logs (the clean-up included) goes out when main ends, with
    // the times it was logged at, rather than whenever the process's static
    // objects go.
    const auto logWritten = qScopeGuard([] { quill::setLogSink(nullptr); });

    // libcurl and the libraries it brings load after the start, off the main
    // thread; a request sent before waits for them.
    auto loadedHttp = std::make_unique<quill::LoadedHttpTransport>(quill::LoadedHttpTransport::besideProgram());
    quill::LoadedHttpTransport &http = *loadedHttp;
    const std::unique_ptr<quill::ProgramServices> services =
        quill::ProgramServices::create(program, std::move(loadedHttp));
    const QString connectionName = services->bundleInfo()
                                       .string(QStringLiteral("InputMethodConnectionName"))
                                       .value_or(QStringLiteral(QUILL_IBUS_COMPONENT_NAME));
    quill::Scheduler &scheduler = services->scheduler();

    // The daemon started us to serve an engine: its calls come first.
    std::optional<quill::CapsLockF20MappingCoordinator> coordinator;
    // `selected`: whether our engine is selected, if it starts now.
    const auto startedCoordinator = [&](bool selected) -> quill::CapsLockF20MappingCoordinator & {
        if (!coordinator) {
            coordinator.emplace(services->keyboardOptions(), services->sessionKeymap(), services->suites(),
                                services->capsLockLatch(), services->notifications(), scheduler, services->settings(),
                                services->triggerFlags());
            // Our windows are on the display the keymap follows: once it has
            // gone, the process ends as on any other end, which gives the
            // keyboard back (where Qt's X11 platform finds it gone first, its
            // exit() runs that end).
            if (QGuiApplication::platformName() == u"xcb")
                services->sessionKeymap().setDisplayLostHandler([] { QCoreApplication::quit(); });
            coordinator->start(selected);
        }
        return *coordinator;
    };
    // The user's keyboard goes back as it was when serving ends, however it
    // ends (and what a run that crashed left recorded): the record says what.
    const auto giveBack = [&services, &startedCoordinator] {
        if (quill::CapsOptionRecord(services->suites()).load() && !quill::startGivingKeyboardBack())
            startedCoordinator(false).terminate();
    };
    quill::StartedLaterKeyMapping keyMapping(scheduler, quill::kFirstCallsWindow, startedCoordinator, coordinator);
    scheduler.postAfter(std::chrono::seconds(1), [&keyMapping] { keyMapping.started(); });

    // The session bus (its connection, the desktop's appearance, the
    // settings-changed notification) waits for the daemon's first calls too.
    quill::DeferredNotificationCenter notifications([&services]() -> quill::DistributedNotificationCenter & {
        return services->notifications();
    });
    // Panels and the alert are drawn light or dark as the desktop asks (light
    // until it has answered).
    std::optional<quill::PortalAppearanceSource> appearance;
    const auto darkAppearance = [&appearance] {
        return appearance && appearance->appearance() == quill::Appearance::dark;
    };
    quill::QtPanelToolkit panels(darkAppearance);
    quill::ConsentAlert consent(darkAppearance);
    quill::HostPolicyStore hostPolicies(services->suites(), services->clock());
    // The actions' settings live in memory, read at start, at each focus, on
    // the application's settings-changed notification and after a renewal.
    quill::ActionSettingsCache actionSettings(services->settings(), scheduler, services->refreshGate(),
                                              notifications);
    // Own keys synchronised from another machine are folded in once the
    // daemon's first calls have been answered (a blocking keychain read), and
    // again after the settings-changed notification, into the settings the
    // cache reads then: not for each field. A merge that changes the settings
    // has them read again.
    quill::SyncedCredentialMerge syncedCredentials(services->settings(), actionSettings);
    // A focused field reads them again when its controller activates; the
    // read at start waits for the daemon's first calls, and follows the
    // subscription to the settings-changed notification, so that no change
    // saved before it is missed.
    scheduler.postAfter(quill::kFirstCallsWindow, [&notifications, &appearance, &actionSettings] {
        notifications.connect();
        appearance.emplace(QDBusConnection::sessionBus());
        actionSettings.refresh();
    });
    scheduler.postAfter(std::chrono::milliseconds(300), [&http] { http.startLoading(); });
    // What the first trigger would otherwise pay for runs once the daemon's
    // first calls have been answered, each in a turn of its own so that keys
    // are answered between them: the regular expressions of the capture and
    // of the protection (and ICU's data), the style and fonts that the first
    // panel of the process loads (about 40 ms), and the merge.
    scheduler.postAfter(std::chrono::milliseconds(500), [] {
        (void)quill::TextCapturePolicy::captureEnvelope(QStringLiteral("> - x"), true);
        (void)quill::ProtectedConversionText::make(QStringLiteral("key: sk-x https://x.example"));
    });
    scheduler.postAfter(std::chrono::milliseconds(600), [&panels] { panels.warmUp(); });
    scheduler.postAfter(std::chrono::milliseconds(700), [&syncedCredentials] { syncedCredentials.merge(); });
    quill::AIClientTextActions textActions(services->aiClientServices(), services->warmState(), actionSettings);
    const quill::InputControllerServices controllerServices{services->settings(),
                                                            services->clock(),
                                                            scheduler,
                                                            services->triggerFlags(),
                                                            services->productAnalytics(),
                                                            hostPolicies,
                                                            textActions,
                                                            panels,
                                                            consent,
                                                            keyMapping,
                                                            actionSettings,
                                                            notifications};

    const int status = quill::serveInputMethod(
        application, scheduler, connectionName,
        [&controllerServices](quill::TextClient &client) -> std::unique_ptr<quill::InputController> {
            return quill::QuillvaneInputController::create(client, controllerServices);
        },
        [&keyMapping](bool selected) { keyMapping.selectedInputSourceDidChange(selected); }, giveBack,
        std::move(daemon));
    return status;
}
