// From the trigger to the request reaching the service, for a conversion of
// a 4 KB paragraph: the controller of one field with the program's real
// services (SQLite preferences, the keyring of the test session, the libcurl
// transport on the event loop) captures the paragraph, reads the settings,
// builds the prompt, protects the text and sends it to a loopback service.
// Beside it, in alternating rounds, bare libcurl sends a body of the same
// size to the same service: what is left over is our own work.

#include "bench/support/Percentiles.h"
#include "inputmethod/controller/AIClientTextActions.h"
#include "inputmethod/controller/QuillvaneInputController.h"
#include "platform/http/CurlHttpTransport.h"
#include "platform/keychain/SecretKeychainStore.h"
#include "platform/prefs/SqlitePreferenceSuites.h"
#include "tests/support/analytics/RecordingAnalyticsClient.h"
#include "tests/support/http/LoopbackHttpServer.h"
#include "tests/support/http/RunTask.h"
#include "tests/support/ime/FakeTextClient.h"
#include "tests/support/inputmethod/FakeInputMethodServices.h"
#include "tests/support/inputmethod/FakePanelToolkit.h"

#include <curl/curl.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

namespace {

using namespace quill;
using namespace quill::test;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 20;
constexpr int kRunsPerRound = 5;

// A paragraph of 4 KB of typed pinyin, the caret at its end.
QString paragraph()
{
    QString text;
    while (text.size() < 4096)
        text += QStringLiteral("wo men jin tian qu gong yuan san bu ");
    text.truncate(4096);
    return text.trimmed();
}

// The loopback service: notes when each request has arrived whole, and
// refuses it, so the action ends at once.
class Service {
public:
    Service()
    {
        m_server.setHandler([this](const ReceivedRequest &request) -> std::optional<ScriptedAnswer> {
            m_lastBody = request.body;
            m_arrival.store(Clock::now().time_since_epoch().count());
            return ScriptedAnswer::json(503, R"({"error":{"message":"busy"}})");
        });
    }
    QString baseURL() const { return m_server.url(QStringLiteral("/v1")).toString(); }
    QByteArray url() const { return m_server.url(QStringLiteral("/v1/chat/completions")).toEncoded(); }
    void expect() { m_arrival.store(0); }
    std::optional<Clock::time_point> arrival() const
    {
        const Clock::rep at = m_arrival.load();
        return at == 0 ? std::nullopt : std::optional(Clock::time_point(Clock::duration(at)));
    }
    QByteArray lastBody() const { return m_lastBody; }

private:
    LoopbackHttpServer m_server;
    std::atomic<Clock::rep> m_arrival{0};
    QByteArray m_lastBody;
};

void BM_TriggerToRequest4KB(benchmark::State &state)
{
    ensureCoreApplication();
    QTemporaryDir folder;
    Service service;
    SqlitePreferenceSuites suites(folder.path(), QStringLiteral("com.halvoric.inputmethod.Quillvane"));
    SecretKeychainStore keychain;
    SystemClock clock;
    QtScheduler scheduler;
    ConvertConfigCache configCache(ConvertConfigStore::defaultCopyText());
    LexiconPackCache packCache;
    SettingsContext context(suites, keychain, clock, configCache, ServiceOrigins{},
                            [] { return QStringList{"en-US"}; });
    AISettings own;
    own.serviceMode = ServiceMode::customKey;
    own.byokProviderID = rawValue(BYOKProvider::openAICompatible);
    own.baseURL = service.baseURL();
    own.model = QStringLiteral("bench-model");
    own.apiKey = QStringLiteral("sk-bench");
    if (!own.save({}, context)) {
        state.SkipWithError("no keyring: run under tests/run-with-keyring.sh");
        return;
    }
    AIDataConsent::grant(context);

    CurlHttpTransport transport;
    RecordingAnalyticsClient analyticsClient;
    ProductAnalytics analytics(context, analyticsClient, [] { return BundleInfo(QJsonObject{}); });
    NetworkTelemetryReporter reporter(
        [](QList<NetworkTelemetrySample>) -> QCoro::Task<std::expected<void, TelemetryFlushFailure>> {
            co_return std::expected<void, TelemetryFlushFailure>{};
        },
        clock, scheduler);
    RefreshGate refreshGate(clock, keychain, []() -> QCoro::Task<bool> { co_return false; });
    const AINetwork network{transport, clock, analytics, reporter};
    ManagedAIConnectionWarmState warmState(network);
    AIClientTextActions textActions(AIClientServices{context, network, refreshGate,
                                                     ChatCompatibilityProfileStore::forSharedSuite(suites), packCache},
                                    warmState);
    TriggerFlagsCache triggerFlags;
    HostPolicyStore policies(suites, clock);
    FakePanelToolkit panels;
    ScriptedConsentPrompt consent(scheduler);
    FakeTriggerKeyMapping keyMapping;
    FakeTextClient field(scheduler, QStringLiteral("/ic/bench"));
    field.setBundleIdentifier(QStringLiteral("gtk3-im:gedit"));
    field.setCaretRectangle(QRect(100, 100, 2, 18));
    const QString text = paragraph();
    auto controller =
        QuillvaneInputController::create(field,
                                         InputControllerServices{context, clock, scheduler, triggerFlags, analytics,
                                                                 policies, textActions, panels, consent, keyMapping});
    controller->activate();

    const InputEvent trigger{InputEventKind::keyDown, VirtualKey::f20, 0, {}};
    const auto untilArrived = [&](Clock::time_point start) -> std::optional<double> {
        const auto deadline = start + std::chrono::seconds(5);
        while (!service.arrival() && Clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (!service.arrival())
            return std::nullopt;
        return std::chrono::duration<double, std::micro>(*service.arrival() - start).count();
    };
    const auto convertOnce = [&]() -> std::optional<double> {
        field.setDocument(text, text.size());
        service.expect();
        const auto start = Clock::now();
        controller->handleEvent(trigger);
        const std::optional<double> elapsed = untilArrived(start);
        while (controller->isTextActionInFlight())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        return elapsed;
    };
    // The first conversion warms the connection and tells the body's size.
    if (!convertOnce()) {
        state.SkipWithError("no request reached the service");
        return;
    }
    const QByteArray body = service.lastBody();
    CURL *easy = curl_easy_init();
    curl_slist *headers = curl_slist_append(nullptr, "Content-Type: application/json");
    headers = curl_slist_append(headers, "Authorization: Bearer sk-bench");
    const QByteArray url = service.url();
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl_easy_setopt(
        easy, CURLOPT_WRITEFUNCTION, +[](char *, size_t size, size_t count, void *) { return size * count; });
    const auto bareOnce = [&]() -> std::optional<double> {
        service.expect();
        const auto start = Clock::now();
        curl_easy_perform(easy);
        if (!service.arrival())
            return std::nullopt;
        return std::chrono::duration<double, std::micro>(*service.arrival() - start).count();
    };
    bareOnce();

    std::vector<double> ours;
    std::vector<double> bare;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            for (int i = 0; i < kRunsPerRound; ++i) {
                if (const std::optional<double> elapsed = convertOnce())
                    ours.push_back(*elapsed);
            }
            for (int i = 0; i < kRunsPerRound; ++i) {
                if (const std::optional<double> elapsed = bareOnce())
                    bare.push_back(*elapsed);
            }
        }
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    if (ours.size() != kRounds * kRunsPerRound || bare.size() != kRounds * kRunsPerRound) {
        state.SkipWithError("a request did not reach the service");
        return;
    }
    quill::bench::reportSideBySide(state, "ours", ours, "bare_curl", bare);
    state.counters["own_work_median_us"] = state.counters["ours_median_us"] - state.counters["bare_curl_median_us"];
    state.counters["body_bytes"] = double(body.size());
}
BENCHMARK(BM_TriggerToRequest4KB)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
