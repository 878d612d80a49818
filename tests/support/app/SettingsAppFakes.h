#pragma once

#include "app/shell/settingsview/SettingsAppServices.h"
#include "shared/settings/AISettings.h"
#include "tests/support/analytics/RecordingAnalyticsClient.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/files/ScriptedFileOperations.h"
#include "tests/support/inputsources/FakeIbusDaemonControl.h"
#include "tests/support/inputsources/FakeInputSourceSettings.h"
#include "tests/support/keyboard/FakeKeyboardOptionStore.h"
#include "tests/support/keyboard/FakeSessionKeymap.h"
#include "tests/support/keychain/FakeKeychainStore.h"
#include "tests/support/notification/FakeNotificationCenter.h"
#include "tests/support/prefs/FakePreferenceSuites.h"
#include "tests/support/session/FakeSessionEnvironment.h"
#include "tests/support/workspace/RecordingDesktopLauncher.h"
#include "tests/support/workspace/RecordingUrlOpener.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace quill::test {

// Every service of the settings window over fakes: the application's own
// suite and the shared one, a keychain, virtual time, recording analytics
// (with a token, so a capture with consent is recorded), URL opener and
// launcher, notifications within the process, and an installer over a home
// folder in a temporary directory with nothing installed and no payload.
// The control plane is the caller's: a transport and the origin it serves.
class SettingsAppFakes {
public:
    SettingsAppFakes(HttpTransport &http, QUrl controlPlaneOrigin) : m_http(http), m_origin(std::move(controlPlaneOrigin)) {}
    SettingsAppFakes(const SettingsAppFakes &) = delete;
    SettingsAppFakes &operator=(const SettingsAppFakes &) = delete;

    SettingsContext settings()
    {
        return SettingsContext(suites, keychain, clock, configCache, ServiceOrigins{}, [this] { return preferredLanguages; });
    }

    SettingsAppServices services()
    {
        QuillvaneControlPlaneClient client(m_http, m_origin, [this] { return bundleInfo; });
        client.requestTimeout = std::chrono::milliseconds(10'000);
        return SettingsAppServices{
            .settings = settings(),
            .scheduler = clock,
            .http = m_http,
            .urlOpener = urlOpener,
            .launcher = launcher,
            .analytics = analytics,
            .networkTelemetry = networkTelemetry,
            .refreshGate = refreshGate,
            .packCache = packCache,
            .notifications = *notificationCenter,
            .controlPlane = client,
            .installer = {locations, files, daemon, *inputSourceSettings, session, keyboardOptions, inputMethodSuites, clock,
                          {}, nullptr, daemonWatch, inputSourceWatch},
            .currentDesktop = currentDesktop,
            .keymap = keymap,
            .bundleInfo = [this] { return bundleInfo; },
        };
    }

    int settingsChangedPosts() const { return int(notifications.posted().count(kSettingsDidChangeNotificationName)); }
    // A copy of the input method in `folder`: information file, program and
    // component template.
    static void writeInputMethodCopy(const QString &folder)
    {
        QDir().mkpath(folder);
        const QJsonObject info{{QStringLiteral("CFBundleIdentifier"), InputMethodNames::kBundleIdentifier},
                               {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.2")},
                               {QStringLiteral("CFBundleVersion"), QStringLiteral("34")}};
        const auto write = [&folder](const QString &name, const QByteArray &bytes) {
            QFile file(folder + u'/' + name);
            if (file.open(QIODevice::WriteOnly))
                file.write(bytes);
            return file.fileName();
        };
        write(InputMethodNames::kInfoFile, QJsonDocument(info).toJson());
        QFile::setPermissions(write(InputMethodNames::kEngineProgram, "#!/bin/sh\nexit 0\n"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        write(InputMethodNames::kComponentTemplate,
              "<component><name>com.halvoric.inputmethod.Quillvane.connection</name><exec>@QUILL_ENGINE_EXEC@</exec>"
              "<engines><engine><name>quillvane</name></engine></engines></component>\n");
    }
    // The input method carried, installed, registered and enabled.
    void installEnabledInputMethod()
    {
        writeInputMethodCopy(*locations.payload);
        writeInputMethodCopy(locations.installed);
        daemon.engines = QStringList{InputMethodNames::kEngineName};
        inputSources.engines = QStringList{InputMethodNames::kEngineName};
    }
    // The analytics events recorded, by name.
    QStringList capturedEvents() const
    {
        QStringList events;
        for (const AnalyticsCall &call : analyticsClient.calls(AnalyticsCall::Kind::capture))
            events.append(call.name);
        return events;
    }

    FakePreferenceSuites suites{QStringLiteral("com.halvoric.quillvane.mac")};
    FakeKeychainStore keychain;
    ManualClock clock;
    ConvertConfigCache configCache{ConvertConfigStore::defaultCopyText()};
    LexiconPackCache packCache;
    QStringList preferredLanguages{QStringLiteral("en-US")};
    BundleInfo bundleInfo{QJsonObject{{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.2")},
                                      {QStringLiteral("CFBundleVersion"), QStringLiteral("34")},
                                      {ProductAnalytics::kTokenInfoKey, QStringLiteral("phc_test")}}};
    RecordingAnalyticsClient analyticsClient;
    ProductAnalytics analytics{settings(), analyticsClient, [this] { return bundleInfo; }};
    NetworkTelemetryReporter networkTelemetry{
        [](QList<NetworkTelemetrySample>) -> QCoro::Task<std::expected<void, TelemetryFlushFailure>> { co_return {}; },
        clock, clock};
    RefreshGate refreshGate{clock, keychain, []() -> QCoro::Task<bool> { co_return false; }};
    RecordingUrlOpener urlOpener;
    RecordingDesktopLauncher launcher;
    FakeNotificationCenter notifications;
    ScriptedFileOperations files;
    FakeIbusDaemonControl daemon;
    FakeInputSourceSettings inputSources;
    FakeSessionEnvironment session;
    FakeKeyboardOptionStore keyboardOptions;
    // GNOME's: the Caps key converts, and its settings add input sources.
    FakeSessionKeymap keymap;
    QString currentDesktop = QStringLiteral("GNOME");
    // The input method's own suite, where it records the keyboard options it displaced.
    FakePreferenceSuites inputMethodSuites;

private:
    HttpTransport &m_http;
    QUrl m_origin;
    QTemporaryDir m_root;

public:
    // A home and the carried input method's place in a temporary folder.
    InstallerLocations locations = InstallerLocations::forUser({{QStringLiteral("HOME"), m_root.filePath(QStringLiteral("home"))}},
                                                               m_root.filePath(QStringLiteral("payload")),
                                                               QStringLiteral("/usr/share/ibus/component"));
    // The notification centre the services hand out (the fake by default).
    DistributedNotificationCenter *notificationCenter = &notifications;
    // What tells the system state that IBus started or ended (none: nothing does).
    IbusDaemonWatch *daemonWatch = nullptr;
    // The desktop's input sources the installer reads and writes (the fake
    // by default), and what tells of their changes (none: nothing does).
    InputSourceSettings *inputSourceSettings = &inputSources;
    InputSourceWatch *inputSourceWatch = nullptr;
};

} // namespace quill::test
