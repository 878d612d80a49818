#include "shared/services/ProgramServices.h"

#include "platform/analytics/HttpAnalyticsClient.h"
#include "platform/http/CurlHttpTransport.h"
#include "platform/prefs/SqlitePreferenceSuites.h"
#include "tests/support/analytics/LoopbackAnalyticsCollector.h"
#include "tests/support/http/LoopbackHttpServer.h"
#include "tests/support/http/RunTask.h"
#include "tests/support/prefs/SlowSyncVfs.h"
#include "shared/settings/LastActionStatus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace quill {
namespace {

// The real services of a program, in a throw-away configuration folder and
// with an information file of the test's own.
class ProgramServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("QUILL_BUNDLE_INFO", m_dir.filePath(QStringLiteral("program.info.json")).toUtf8());
    }
    void TearDown() override
    {
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("QUILL_BUNDLE_INFO");
    }

    void writeInfo(const QByteArray &json)
    {
        QFile file(m_dir.filePath(QStringLiteral("program.info.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }

    QTemporaryDir m_dir;
};

TEST_F(ProgramServicesTest, ViewsShareTheServicesTheInformationFileConfigures)
{
    writeInfo(R"({"CFBundleIdentifier": "com.example.quill.test", "CFBundleVersion": "7",
                  "QuillvaneControlPlaneOrigin": "http://127.0.0.1:9"})");
    const auto services = ProgramServices::create(ProgramIdentity::inputMethod(), std::make_unique<CurlHttpTransport>());

    EXPECT_EQ(services->suites().standardSuiteName(), QStringLiteral("com.example.quill.test"));

    const SettingsContext settings = services->settings();
    EXPECT_EQ(&settings.suites, &services->suites());
    EXPECT_EQ(&settings.keychain, &services->keychain());
    EXPECT_EQ(&settings.clock, &services->clock());
    EXPECT_EQ(&settings.configCache, &services->configCache());
    EXPECT_EQ(settings.origins.controlPlaneOrigin, QStringLiteral("http://127.0.0.1:9"));
    EXPECT_EQ(settings.origins.managedGatewayOrigin, ServiceOrigins::kBuiltInManagedGatewayOrigin);

    const QuillvaneControlPlaneClient client = services->controlPlaneClient();
    EXPECT_EQ(client.session, &services->http());
    EXPECT_EQ(client.baseURL, QUrl(QStringLiteral("http://127.0.0.1:9")));
    EXPECT_EQ(client.buildNumber(), QStringLiteral("7"));
    // The information file is read once, at start: a file replaced later
    // (an update on disk) is the next start's.
    writeInfo(R"({"CFBundleVersion": "8"})");
    EXPECT_EQ(client.buildNumber(), QStringLiteral("7"));
    EXPECT_EQ(services->controlPlaneClient().buildNumber(), QStringLiteral("7"));

    // One configuration cache: a document stored through one view is current in the others.
    ConvertConfigDocument document = ConvertConfigStore::minimalFallbackDocument();
    document.configVersion = 41;
    services->configStore().store(document, std::nullopt);
    EXPECT_EQ(settings.currentConfig().configVersion, 41);
    EXPECT_EQ(services->configCache().decodeCount(), 0);

    // The texts follow the program's own interface-language preference.
    const TextPicker texts = services->texts();
    const BilingualText sample{u"中文", u"English"};
    services->suites().openStandard()->setString(kInterfaceLanguageKey, QStringLiteral("simplifiedChinese"));
    EXPECT_EQ(texts(sample), QStringLiteral("中文"));
    services->suites().openStandard()->setString(kInterfaceLanguageKey, QStringLiteral("english"));
    EXPECT_EQ(texts(sample), QStringLiteral("English"));
}

TEST_F(ProgramServicesTest, WithoutAnInformationFileTheBuiltInValuesHold)
{
    const auto services = ProgramServices::create(ProgramIdentity::inputMethod(), std::make_unique<CurlHttpTransport>());
    EXPECT_EQ(services->suites().standardSuiteName(), QStringLiteral("com.halvoric.inputmethod.Quillvane"));
    EXPECT_EQ(services->origins(), ServiceOrigins{});
    EXPECT_EQ(services->controlPlaneClient().baseURL, QUrl(ServiceOrigins::kBuiltInControlPlaneOrigin));
    EXPECT_FALSE(services->controlPlaneClient().buildNumber().has_value());
}

// The file the input method reads at start lies beside the built program and
// names what the program and the control plane need of it.
TEST(InputMethodInformationFileTest, ShipsBesideTheProgramWithItsIdentityAndBuild)
{
    const BundleInfo info = BundleInfo::fromFile(QStringLiteral(QUILL_INPUT_METHOD_INFO_FILE));
    EXPECT_EQ(info.string(QStringLiteral("CFBundleIdentifier")), ProgramIdentity::inputMethod().defaultBundleIdentifier);
    EXPECT_EQ(info.string(QStringLiteral("InputMethodConnectionName")), QStringLiteral(QUILL_IBUS_COMPONENT_NAME));
    EXPECT_TRUE(QuillvaneControlPlaneClient::buildNumber(info).has_value());
    EXPECT_TRUE(info.string(QStringLiteral("CFBundleShortVersionString")).has_value());
    // No service origin or analytics token: the built-in values hold.
    EXPECT_EQ(ServiceOrigins::fromBundle(info), ServiceOrigins{});
    EXPECT_FALSE(info.value(QStringLiteral("QuillvaneAnalyticsToken")).has_value());
}

// Serves the main loop (the Qt scheduler and the transfers) until `done`.
bool waitUntil(const std::function<bool()> &done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

TEST_F(ProgramServicesTest, TelemetryLeavesThroughTheProgramsOwnServices)
{
    test::ensureCoreApplication();
    test::LoopbackHttpServer controlPlane;
    controlPlane.answer("POST", "/v1/telemetry/network", test::ScriptedAnswer::json(202, ""));
    test::LoopbackAnalyticsCollector collector;
    writeInfo(QStringLiteral(R"({"CFBundleVersion": "7", "QuillvaneControlPlaneOrigin": "%1",
                                 "QuillvaneAnalyticsToken": "phc_services", "QuillvaneAnalyticsHost": "%2"})")
                  .arg(controlPlane.baseUrl().toString(), collector.host())
                  .toUtf8());
    const auto services = ProgramServices::create(ProgramIdentity::inputMethod(), std::make_unique<CurlHttpTransport>());

    // Consent lands in the shared suite, and captures reach the collector.
    services->productAnalytics().setConsent(true);
    EXPECT_EQ(services->suites().open(kSharedSuiteName)->boolean(ProductAnalytics::kConsentKey).toOptional(),
              std::optional<bool>(true));
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(services->productAnalytics().capture(ProductAnalyticsEvent::appOpened, ProductAnalyticsSurface::macApp,
                                                         std::nullopt, QStringLiteral("anonymous")));
    ASSERT_TRUE(waitUntil([&] { return collector.acceptedEvents().size() == 20; }));
    EXPECT_EQ(collector.batches().constFirst().apiKey, QStringLiteral("phc_services"));

    // Network samples go to the control plane named by the information file.
    for (int i = 0; i < 10; ++i) {
        NetworkTelemetrySample sample;
        sample.kind = QStringLiteral("inference");
        sample.route = QStringLiteral("byok");
        sample.totalMilliseconds = double(i);
        services->networkTelemetry().record(sample);
    }
    ASSERT_TRUE(waitUntil([&] { return controlPlane.receivedCount() == 1; }));
    EXPECT_EQ(controlPlane.received().constFirst().target, "/v1/telemetry/network");
    const auto &analyticsClient = dynamic_cast<const HttpAnalyticsClient &>(services->analyticsClient());
    ASSERT_TRUE(waitUntil([&] { return !analyticsClient.isUploading(); }));
}

// Posts are counted; nothing leaves the process.
class CountingNotifications final : public DistributedNotificationCenter {
public:
    void post(const QString &name) override { posted.append(name); }
    std::unique_ptr<NotificationObservation> observe(const QString &, std::function<void()>) override { return nullptr; }
    QStringList posted;
};

// The input method's action status and its writes to the shared suite return
// while the disk still holds the sync of their commit, read back at once in
// the program; the application is told of the status only once it is stored
// (as it reads it then). The application's own writes are stored before they
// return.
TEST_F(ProgramServicesTest, TheInputMethodsWritesNeverWaitForTheDiskAndTheNoticeFollowsTheStore)
{
    test::ensureCoreApplication();
    test::SlowSyncVfs::install();
    const auto services = ProgramServices::create(ProgramIdentity::inputMethod(), std::make_unique<CurlHttpTransport>());
    SqlitePreferenceSuites application(SqlitePreferenceSuites::defaultFolder(), QStringLiteral("com.example.app"));
    CountingNotifications notifications;
    // Opened as a running program has them (a new database's set-up writes).
    ASSERT_TRUE(services->suites().open(LastActionStatus::kSuiteName) && services->suites().open(kSharedSuiteName));

    test::SlowSyncVfs::hold();
    LastActionStatus::publish(7, services->settings(), notifications);
    services->suites().open(kSharedSuiteName)->setString(QStringLiteral("learned"), QStringLiteral("record"));
    const bool held = test::SlowSyncVfs::awaitHeldSync(std::chrono::seconds(20));
    EXPECT_TRUE(held) << "a write waited for the disk on the main thread";
    EXPECT_EQ(LastActionStatus::get(services->settings()), std::optional<quint8>(7));
    EXPECT_EQ(services->suites().open(kSharedSuiteName)->string(QStringLiteral("learned")).valueOr({}), u"record");
    QCoreApplication::processEvents();
    EXPECT_TRUE(notifications.posted.isEmpty()) << "the application would read the earlier status";
    test::SlowSyncVfs::release();

    ASSERT_TRUE(waitUntil([&] { return !notifications.posted.isEmpty(); }));
    EXPECT_EQ(notifications.posted, QStringList{LastActionStatus::kNotificationName});
    EXPECT_EQ(application.open(LastActionStatus::kSuiteName)->integer(LastActionStatus::kStatusKey).valueOr(0), 7);

    const auto app = ProgramServices::create(ProgramIdentity::settingsApp(), std::make_unique<CurlHttpTransport>());
    app->suites().open(kSharedSuiteName)->setString(QStringLiteral("chosen"), QStringLiteral("setting"));
    EXPECT_EQ(application.open(kSharedSuiteName)->string(QStringLiteral("chosen")).valueOr({}), u"setting");
}

} // namespace
} // namespace quill
