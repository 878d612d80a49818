// QuillvaneMac: the settings application. One copy runs per session: a later
// launch hands its URLs to that copy, which comes to the front, and ends.

#include "app/program/SettingsAppWiring.h"
#include "app/program/SettingsPages.h"
#include "app/shell/installer/InstallationStateReadAhead.h"
#include "app/shell/installer/InstallerLocations.h"
#include "app/shell/kit/AppearanceTheme.h"
#include "app/shell/kit/FontConfigurationWarmUp.h"
#include "app/shell/window/QuillvaneMacApp.h"
#include "platform/appearance/PortalAppearanceSource.h"
#include "platform/http/LoadedHttpTransport.h"
#include "platform/instance/SingleInstance.h"
#include "platform/keychain/SecretKeychainStore.h"
#include "platform/prefs/PreferenceSuite.h"
#include "shared/settings/KeychainItemStore.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <utility>

namespace {

// Past the first frame and the work that follows it, so that loading the
// module competes with neither.
constexpr std::chrono::milliseconds kHttpModuleAfterStart{500};

} // namespace

int main(int argc, char *argv[])
{
    // First, while no other thread reads the environment it may change: the
    // input-method module of the program's own windows (the practice field
    // converts through IBus even where the session names no module).
    const quill::WindowInputMethod windowInputMethod = quill::chooseWindowInputMethod();
    // And the platform of its windows: under GNOME on Wayland, Xwayland's,
    // where its sheets are dialogs of the window (WindowPlatform).
    quill::WindowPlatformArguments arguments(argc, argv);
    // Before anything else, on worker threads while the application object
    // connects to the display: the font configuration, which the theme's
    // first font lookup would load, and the Secret Service's connection,
    // which the window's first keychain read would open.
    const quill::FontConfigurationWarmUp fonts;
    const std::shared_future<void> keychainConnected =
        std::async(std::launch::async, &quill::SecretKeychainStore::connect).share();
    QApplication application(arguments.count(), arguments.values());
    const quill::ProgramIdentity program = quill::ProgramIdentity::settingsApp();
    // The desktop finds the window's .desktop file (its icon, its name) by this.
    QGuiApplication::setDesktopFileName(program.defaultBundleIdentifier);
    // The program decides when it ends (an install may outlive the window).
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList urls = QApplication::arguments().mid(1);

    quill::SingleInstance instance(program.defaultBundleIdentifier, QDBusConnection::sessionBus(),
                                   quill::SingleInstance::defaultLockFolder());
    switch (instance.claim()) {
    case quill::SingleInstance::Role::secondary:
        instance.forward(urls, [](bool answered) { QCoreApplication::exit(answered ? 0 : 1); });
        return QApplication::exec();
    case quill::SingleInstance::Role::alreadyRunning:
        std::fputs("Quillvane is already running in this session.\n", stderr);
        return 1;
    case quill::SingleInstance::Role::primary:
        break;
    }

    // libcurl and the libraries it brings load from the module the input
    // method carries, off the main thread: at the first request, or once the
    // window has come up, whichever is first. A request sent before waits.
    auto loadedHttp = std::make_unique<quill::LoadedHttpTransport>(quill::LoadedHttpTransport::inFolder(
        quill::InstallerLocations::payloadBeside(QCoreApplication::applicationDirPath())));
    quill::LoadedHttpTransport &http = *loadedHttp;
    const std::unique_ptr<quill::ProgramServices> services = quill::ProgramServices::create(program, std::move(loadedHttp));
    // The suites the window reads first are opened (file checks, journal,
    // statements) on a worker thread while the installer and the theme are
    // made; the window's first read of one waits for its opening.
    std::future<void> suitesOpened = std::async(std::launch::async, [&suites = services->suites()] {
        (void)suites.open(quill::kSharedSuiteName);
        (void)suites.openStandard();
    });
    // The Secret Service answers the window's first read on a worker thread,
    // over that connection, while the installer and the theme are made; the
    // root takes the answers. Nothing else uses the keychain before that.
    quill::KeychainStore &keychain = services->keychain();
    std::future<QList<quill::KeychainCopyResult>> storedAtStart = std::async(
        std::launch::async, [keychainConnected, &keychain, items = quill::QuillvaneSettingsView::keychainItemsAtStart()] {
            keychainConnected.wait();
            return quill::readKeychainItems(keychain, items);
        });
    quill::InstallerPlatform installer(services->scheduler(), QCoreApplication::applicationDirPath(),
                                       quill::processEnvironment());
    // How the input method is installed, which the window shows first, is
    // read meanwhile: with it installed that asks the IBus daemon and the
    // desktop's settings. The daemon answers through the event loop (within
    // its bound), and the window is made once the state is in.
    quill::InstallationStateReadAhead &installation = installer.readStateAhead();
    // The window follows IBus when it starts later (the state says it does not run).
    installer.followDaemon();
    quill::PortalAppearanceSource appearance(QDBusConnection::sessionBus());
    quill::AppearanceTheme theme(application, appearance);

    std::unique_ptr<quill::QuillvaneMacApp> app;
    // A later launch before the window exists: its URLs wait for the window,
    // which comes to the front anyway.
    QStringList opened = urls;
    QObject::connect(&instance, &quill::SingleInstance::activateRequested, &application, [&app] {
        if (app)
            app->activate();
    });
    QObject::connect(&instance, &quill::SingleInstance::openRequested, &application, [&app, &opened](const QStringList &more) {
        if (app)
            app->openUrls(more);
        else
            opened += more;
    });
    installation.whenRead(&application, [&] {
        app = std::make_unique<quill::QuillvaneMacApp>(quill::settingsAppServices(*services, installer, windowInputMethod),
                                                       quill::settingsPages(), [] { QCoreApplication::quit(); },
                                                       storedAtStart.get());
        app->openUrls(std::exchange(opened, {}));
        app->show();
        services->scheduler().postAfter(kHttpModuleAfterStart, [&http] { http.startLoading(); });
    });
    return QApplication::exec();
}
