#pragma once

#include "app/program/SettingsPages.h"
#include "app/shell/installer/InstallerPlatform.h"
#include "app/shell/kit/AppearanceTheme.h"
#include "app/shell/window/QuillvaneMacApp.h"
#include "platform/http/CurlHttpTransport.h"
#include "platform/keychain/SecretKeychainStore.h"
#include "platform/notification/DBusNotificationCenter.h"
#include "platform/prefs/SqlitePreferenceSuites.h"
#include "shared/account/credentials/ManagedCredentials.h"
#include "shared/settings/KeychainItemStore.h"
#include "shared/settings/LocalBYOKKeychain.h"
#include "tests/support/account/LoopbackControlPlane.h"
#include "tests/support/analytics/RecordingAnalyticsClient.h"
#include "tests/support/app/SettingsAppFakes.h"
#include "tests/support/app/WidgetTestApplication.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/clock/SpinUntil.h"
#include "tests/support/files/ScriptedFileOperations.h"
#include "tests/support/http/CountingTransport.h"
#include "tests/support/inputsources/FakeIbusDaemonControl.h"
#include "tests/support/inputsources/FakeInputSourceSettings.h"
#include "tests/support/keyboard/FakeKeyboardOptionStore.h"
#include "tests/support/keyboard/FakeSessionKeymap.h"
#include "tests/support/session/FakeSessionEnvironment.h"
#include "tests/support/workspace/RecordingDesktopLauncher.h"
#include "tests/support/workspace/RecordingUrlOpener.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace quill::test {

// The settings application as its program runs it, in a temporary home: the
// window and pages this build registers, SQLite suites under the home's
// configuration folder, the desktop's Secret Service and session bus (the
// private ones the test runs under), HTTPS to the loopback control plane,
// product analytics and the network reporter as the program makes them.
// Virtual time stands in for the clock and the scheduler, and the desktop's
// side of the installer (IBus, its input sources, the session manager,
// keyboard options) is fakes; the files are real, in the temporary home.
class SettingsAppSession {
public:
    static inline const QString kEmail = QStringLiteral("ada@example.test");
    static constexpr qint64 kBalance = 500;

    explicit SettingsAppSession(QStringList preferredLanguages) : m_preferredLanguages(std::move(preferredLanguages))
    {
        // Dressed as the program dresses itself: the kit's style and palette.
        AppearanceTheme::apply(widgetApplication(), Appearance::light);
        QDir(m_home.path()).mkpath(QStringLiteral("home"));
        controlPlane.addAccount({QStringLiteral("user-1"), kEmail, kBalance});
        forgetAccount();
        // The input method as the program carries it beside its binaries.
        SettingsAppFakes::writeInputMethodCopy(*locations().payload);
        // A daemon that runs and lists one keyboard; the restart after an
        // install registers ours. The desktop offers nothing of ours yet.
        daemon.engines = QStringList{QStringLiteral("xkb:us::eng")};
        daemon.enginesAfterRestart = QStringList{QStringLiteral("xkb:us::eng"), InputMethodNames::kEngineName};
        inputSources.engines = QStringList{QStringLiteral("xkb:us::eng")};
    }
    ~SettingsAppSession()
    {
        if (m_app)
            runUntil([this] { return !m_app->root().accountStore().isBusy(); });
        m_app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        forgetAccount();
    }
    SettingsAppSession(const SettingsAppSession &) = delete;
    SettingsAppSession &operator=(const SettingsAppSession &) = delete;

    // The program's start: its window at the default size, shown.
    QuillvaneMacApp &launch()
    {
        m_app = std::make_unique<QuillvaneMacApp>(services(), settingsPages(), [] {});
        m_app->show();
        // The window's state appears after its first frame.
        spinUntil([this] { return m_app->root().hasAppeared(); });
        QCoreApplication::processEvents();
        return *m_app;
    }
    QuillvaneMacApp &app() { return *m_app; }

    // Serves the main loop (the loopback server, the bus, the keyring) until
    // `done` holds; while no transfer is under way, virtual time moves on a
    // second at a time, so waits on the scheduler pass at once.
    bool runUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        QDeadlineTimer deadline(timeout);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
            if (!done() && m_counting.inFlight() == 0 && clock.pendingCount() > 0)
                clock.advance(std::chrono::seconds(1));
        }
        return done();
    }

    // Another process's view of the same suites, as the input method opens
    // them: its own connections to the databases and its own keyring client.
    SettingsContext inputMethodSettings()
    {
        return SettingsContext(m_inputMethodSuites, m_inputMethodKeychain, clock, m_inputMethodConfig, origins(),
                               [this] { return m_preferredLanguages; });
    }
    // The application's own suite as stored on disk, through a fresh connection.
    std::shared_ptr<PreferenceSuite> storedAppSuite() { return m_appSuitesOnDisk.openStandard(); }
    InstallerLocations locations() const
    {
        return InstallerLocations::forUser(environment(), m_home.filePath(QStringLiteral("payload")),
                                           QStringLiteral("/usr/share/ibus/component"));
    }

    LoopbackControlPlane controlPlane{LoopbackHttpServer::Scheme::https};
    ManualClock clock;
    RecordingUrlOpener urlOpener;
    RecordingDesktopLauncher launcher;
    RecordingAnalyticsClient analyticsClient;
    FakeIbusDaemonControl daemon;
    FakeInputSourceSettings inputSources;
    FakeSessionEnvironment session;
    FakeKeyboardOptionStore keyboardOptions;
    FakeSessionKeymap keymap;

private:
    QMap<QString, QString> environment() const
    {
        return {{QStringLiteral("HOME"), m_home.filePath(QStringLiteral("home"))},
                {QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("home/.config"))},
                {QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("home/.local/share"))}};
    }
    QString configFolder() const { return m_home.filePath(QStringLiteral("home/.config/quillvane")); }
    BundleInfo bundleInfo() const
    {
        return BundleInfo(QJsonObject{{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.2")},
                                      {QStringLiteral("CFBundleVersion"), QStringLiteral("34")},
                                      {ServiceOrigins::kControlPlaneOriginKey, controlPlane.baseUrl().toString()},
                                      {ProductAnalytics::kTokenInfoKey, QStringLiteral("phc_test")}});
    }
    ServiceOrigins origins() const { return ServiceOrigins::fromBundle(bundleInfo()); }
    SettingsContext settings()
    {
        return SettingsContext(m_suites, m_keychain, clock, m_configCache, origins(),
                               [this] { return m_preferredLanguages; });
    }
    QuillvaneControlPlaneClient controlPlaneClient()
    {
        return QuillvaneControlPlaneClient(m_counting, QUrl(origins().controlPlaneOrigin), [this] { return bundleInfo(); });
    }
    // What the program's main hands the window, from the services above.
    SettingsAppServices services()
    {
        return SettingsAppServices{
            .settings = settings(),
            .scheduler = clock,
            .http = m_counting,
            .urlOpener = urlOpener,
            .launcher = launcher,
            .analytics = m_analytics,
            .networkTelemetry = m_networkTelemetry,
            .refreshGate = m_refreshGate,
            .packCache = m_packCache,
            .notifications = m_notifications,
            .controlPlane = controlPlaneClient(),
            .installer = {locations(), m_files, daemon, inputSources, session, keyboardOptions, m_inputMethodSuitesForInstaller,
                          clock, environment()},
            .currentDesktop = QStringLiteral("GNOME"),
            .keymap = keymap,
            .bundleInfo = [this] { return bundleInfo(); },
        };
    }
    // The keyring outlives the session: nothing of an earlier account stays.
    void forgetAccount()
    {
        for (const KeychainItem &item : {KeychainItems::session, KeychainItems::deviceIdentity, KeychainItems::managedInference,
                                         KeychainItems::credentialRefresh, KeychainItems::clientPolicy})
            deleteKeychainItem(m_keychain, item);
        // Nor an own key a walk through the own-key road stored.
        deleteKeychainItem(m_keychain, KeychainItems::byokKey(KeychainItems::kBYOKLegacyAccount));
        for (const BYOKProvider provider : allBYOKProviders())
            deleteKeychainItem(m_keychain, KeychainItems::byokKey(LocalBYOKKeychain::accountFor(rawValue(provider))));
    }

    QTemporaryDir m_home;
    QStringList m_preferredLanguages;
    CurlHttpTransport m_transport{{.extraCaFile = controlPlane.certificateFile()}};
    CountingTransport m_counting{m_transport};
    SqlitePreferenceSuites m_suites{configFolder(), QStringLiteral("com.halvoric.quillvane.mac")};
    SecretKeychainStore m_keychain;
    ConvertConfigCache m_configCache{ConvertConfigStore::defaultCopyText()};
    LexiconPackCache m_packCache;
    ProductAnalytics m_analytics{settings(), analyticsClient, [this] { return bundleInfo(); }};
    NetworkTelemetryReporter m_networkTelemetry{controlPlaneClient().networkTelemetryFlush(), clock, clock};
    RefreshGate m_refreshGate{clock, m_keychain,
                              ManagedCredentials(m_keychain, clock, controlPlaneClient()).backgroundRenewal()};
    DBusNotificationCenter m_notifications{QDBusConnection::sessionBus()};
    ScriptedFileOperations m_files;
    ExistingPreferenceSuites m_inputMethodSuitesForInstaller{configFolder()};
    // The other side: the input method's connections and the app's own suite re-read.
    SqlitePreferenceSuites m_inputMethodSuites{configFolder(), InputMethodNames::kBundleIdentifier};
    SecretKeychainStore m_inputMethodKeychain;
    ConvertConfigCache m_inputMethodConfig{ConvertConfigStore::defaultCopyText()};
    SqlitePreferenceSuites m_appSuitesOnDisk{configFolder(), QStringLiteral("com.halvoric.quillvane.mac")};
    std::unique_ptr<QuillvaneMacApp> m_app;
};

} // namespace quill::test
