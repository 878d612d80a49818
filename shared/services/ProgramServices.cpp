#include "ProgramServices.h"

#include "platform/analytics/HttpAnalyticsClient.h"
#include "platform/keyboard/GnomeKeyboardOptionStore.h"
#include "platform/keyboard/LinuxSessionKeymap.h"
#include "platform/keychain/SecretKeychainStore.h"
#include "platform/locale/PreferredLanguages.h"
#include "platform/notification/DBusNotificationCenter.h"
#include "platform/prefs/DeferredWritePreferenceSuites.h"
#include "platform/prefs/SqlitePreferenceSuites.h"
#include "shared/settings/LastActionStatus.h"
#include "shared/account/credentials/ManagedCredentials.h"

namespace quill {

namespace {

const QString kBundleIdentifierKey = QStringLiteral("CFBundleIdentifier");

} // namespace

std::unique_ptr<ProgramServices> ProgramServices::create(const ProgramIdentity &program,
                                                         std::unique_ptr<HttpTransport> http)
{
    std::unique_ptr<ProgramServices> services(new ProgramServices());
    services->m_program = program;
    // The running program's own information file, read once: a file an
    // update puts in place meanwhile belongs to the next start.
    services->m_bundleInfo = BundleInfo::forProgram(program.name);
    const BundleInfo &info = services->m_bundleInfo;
    const QString bundleIdentifier = info.string(kBundleIdentifierKey).value_or(program.defaultBundleIdentifier);

    services->m_clock = std::make_unique<SystemClock>();
    services->m_scheduler = std::make_unique<QtScheduler>();
    services->m_suites = preferenceSuites(program, SqlitePreferenceSuites::defaultFolder(), bundleIdentifier);
    services->m_keychain = std::make_unique<SecretKeychainStore>();
    services->m_http = std::move(http);
    services->m_configCache = std::make_unique<ConvertConfigCache>(ConvertConfigStore::defaultCopyText());
    services->m_packCache = std::make_unique<LexiconPackCache>();
    services->m_origins = ServiceOrigins::fromBundle(info);
    services->m_analyticsClient = std::make_unique<HttpAnalyticsClient>(
        *services->m_http, *services->m_scheduler, *services->m_clock, *services->m_suites);
    services->m_productAnalytics = std::make_unique<ProductAnalytics>(services->settings(), *services->m_analyticsClient,
                                                                      [info] { return info; });
    services->m_networkTelemetry = std::make_unique<NetworkTelemetryReporter>(
        services->controlPlaneClient().networkTelemetryFlush(), *services->m_clock, *services->m_scheduler);
    services->m_urlOpener = std::make_unique<XdgUrlOpener>();
    const ManagedCredentials credentials(*services->m_keychain, *services->m_clock, services->controlPlaneClient());
    services->m_refreshGate =
        std::make_unique<RefreshGate>(*services->m_clock, *services->m_keychain, credentials.backgroundRenewal());
    services->m_warmState = std::make_unique<ManagedAIConnectionWarmState>(services->aiNetwork());
    return services;
}

std::unique_ptr<PreferenceSuites> ProgramServices::preferenceSuites(const ProgramIdentity &program, const QString &folder,
                                                                   const QString &bundleIdentifier)
{
    if (program != ProgramIdentity::inputMethod())
        return std::make_unique<SqlitePreferenceSuites>(folder, bundleIdentifier);
    // Its main thread answers every key: the status of each action, the
    // learned host records and the services' profiles are stored by writer
    // threads. Its own suite (the keyboard record, stored before the
    // keyboard changes and read after a crash) is written at once.
    return std::make_unique<DeferredWritePreferenceSuites>(
        std::make_unique<SqlitePreferenceSuites>(folder, bundleIdentifier),
        std::make_unique<SqlitePreferenceSuites>(folder, bundleIdentifier),
        QStringList{kSharedSuiteName, LastActionStatus::kSuiteName});
}

ProgramServices::~ProgramServices() = default;

KeyboardOptionStore &ProgramServices::keyboardOptions()
{
    if (!m_keyboardOptions)
        m_keyboardOptions = std::make_unique<GnomeKeyboardOptionStore>();
    return *m_keyboardOptions;
}

SessionKeymap &ProgramServices::sessionKeymap()
{
    if (!m_sessionKeymap)
        m_sessionKeymap = std::make_unique<LinuxSessionKeymap>(KeyboardSession::of(QProcessEnvironment::systemEnvironment()),
                                                               keyboardOptions());
    return *m_sessionKeymap;
}

CapsLockLatch &ProgramServices::capsLockLatch()
{
    sessionKeymap();
    return *m_sessionKeymap;
}

DistributedNotificationCenter &ProgramServices::notifications()
{
    if (!m_notifications)
        m_notifications = std::make_unique<DBusNotificationCenter>(QDBusConnection::sessionBus());
    return *m_notifications;
}

QStringList ProgramServices::preferredLanguages() const
{
    return processPreferredLanguages();
}

SettingsContext ProgramServices::settings()
{
    return SettingsContext(*m_suites, *m_keychain, *m_clock, *m_configCache, m_origins,
                           [this] { return preferredLanguages(); });
}

ConvertConfigStore ProgramServices::configStore()
{
    return ConvertConfigStore(*m_suites, *m_clock, *m_configCache);
}

LexiconPackStore ProgramServices::packStore()
{
    return LexiconPackStore(*m_suites, *m_clock, *m_packCache, *m_configCache);
}

QuillvaneControlPlaneClient ProgramServices::controlPlaneClient()
{
    return QuillvaneControlPlaneClient(*m_http, QUrl(m_origins.controlPlaneOrigin),
                                       [info = m_bundleInfo] { return info; });
}

AINetwork ProgramServices::aiNetwork()
{
    return AINetwork{*m_http, *m_clock, *m_productAnalytics, *m_networkTelemetry};
}

AIClientServices ProgramServices::aiClientServices()
{
    return AIClientServices{settings(), aiNetwork(), *m_refreshGate,
                            ChatCompatibilityProfileStore::forSharedSuite(*m_suites), *m_packCache};
}

TextPicker ProgramServices::texts()
{
    return settings().texts();
}

} // namespace quill
