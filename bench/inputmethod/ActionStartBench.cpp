// From the trigger to the request reaching the service, for a conversion of
// a 4 KB paragraph: the controller of one field with the program's real
// services (SQLite preferences, the keyring of the test session, the libcurl
// transport on the event loop, the settings kept in memory as the program
// keeps them) captures the paragraph, takes the settings, builds the prompt,
// protects the text and sends it to a loopback service. Beside it, in
// alternating rounds: the same controller over an in-memory keychain, and
// bare libcurl sending a body of the same size to the same service; what is
// left over is our own work. Every wait sleeps in the event loop, so the
// benchmark's thread takes no time from the keyring daemon it waits for.

#include "bench/support/Percentiles.h"
#include "inputmethod/controller/AIClientTextActions.h"
#include "inputmethod/controller/QuillvaneInputController.h"
#include "platform/http/CurlHttpTransport.h"
#include "platform/process/HeapReuse.h"
#include "platform/keychain/SecretKeychainStore.h"
#include "platform/prefs/SqlitePreferenceSuites.h"
#include "tests/support/analytics/RecordingAnalyticsClient.h"
#include "tests/support/http/LoopbackHttpServer.h"
#include "tests/support/http/RunTask.h"
#include "tests/support/ime/FakeTextClient.h"
#include "tests/support/inputmethod/FakeInputMethodServices.h"
#include "tests/support/inputmethod/FakePanelToolkit.h"
#include "tests/support/keychain/FakeKeychainStore.h"
#include "tests/support/notification/FakeNotificationCenter.h"

#include <curl/curl.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>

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

// Serves the event loop until `done`, sleeping while nothing happens; false
// after `limit`.
template<class Done>
bool waitUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(limit);
    while (!done() && deadline.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

// The loopback service: notes when each request has arrived whole, wakes the
// main thread's loop, and refuses the request, so the action ends at once.
class Service {
public:
    Service()
    {
        m_server.setHandler([this](const ReceivedRequest &request) -> std::optional<ScriptedAnswer> {
            m_lastBody = request.body;
            m_arrival.store(Clock::now().time_since_epoch().count());
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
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

// One field's controller with the program's services over `keychain`, set up
// for an own key on the loopback service.
class Rig {
public:
    Rig(KeychainStore &keychain, Service &service)
        : m_suites(m_folder.path(), QStringLiteral("com.halvoric.inputmethod.Quillvane")),
          m_context(m_suites, keychain, m_clock, m_configCache, ServiceOrigins{}, [] { return QStringList{"en-US"}; }),
          m_refreshGate(m_clock, keychain, []() -> QCoro::Task<bool> { co_return false; }),
          m_actionSettings(m_context, m_scheduler, m_refreshGate, m_notifications)
    {
        AISettings own;
        own.serviceMode = ServiceMode::customKey;
        own.byokProviderID = rawValue(BYOKProvider::openAICompatible);
        own.baseURL = service.baseURL();
        own.model = QStringLiteral("bench-model");
        own.apiKey = QStringLiteral("sk-bench");
        m_saved = own.save({}, m_context);
        AIDataConsent::grant(m_context);
        m_field.setBundleIdentifier(QStringLiteral("gtk3-im:gedit"));
        m_field.setCaretRectangle(QRect(100, 100, 2, 18));
        m_controller = QuillvaneInputController::create(
            m_field, InputControllerServices{m_context, m_clock, m_scheduler, m_triggerFlags, m_analytics, m_policies,
                                             m_textActions, m_panels, m_consent, m_keyMapping, m_actionSettings,
                                             m_notifications});
        m_controller->activate();
    }

    bool saved() const { return m_saved; }

    // From the trigger to the request's arrival, in microseconds; nothing
    // when no request arrived.
    std::optional<double> convertOnce(Service &service, const QString &text)
    {
        m_field.setDocument(text, text.size());
        service.expect();
        const auto start = Clock::now();
        m_controller->handleEvent(InputEvent{InputEventKind::keyDown, VirtualKey::f20, 0, {}});
        const bool arrived = waitUntil([&service] { return service.arrival().has_value(); });
        waitUntil([this] { return !m_controller->isTextActionInFlight(); });
        if (!arrived)
            return std::nullopt;
        return std::chrono::duration<double, std::micro>(*service.arrival() - start).count();
    }

private:
    QTemporaryDir m_folder;
    SqlitePreferenceSuites m_suites;
    SystemClock m_clock;
    QtScheduler m_scheduler;
    ConvertConfigCache m_configCache{ConvertConfigStore::defaultCopyText()};
    LexiconPackCache m_packCache;
    SettingsContext m_context;
    bool m_saved = false;
    CurlHttpTransport m_transport;
    RecordingAnalyticsClient m_analyticsClient;
    ProductAnalytics m_analytics{m_context, m_analyticsClient, [] { return BundleInfo(QJsonObject{}); }};
    NetworkTelemetryReporter m_reporter{
        [](QList<NetworkTelemetrySample>) -> QCoro::Task<std::expected<void, TelemetryFlushFailure>> {
            co_return std::expected<void, TelemetryFlushFailure>{};
        },
        m_clock, m_scheduler};
    RefreshGate m_refreshGate;
    FakeNotificationCenter m_notifications;
    ActionSettingsCache m_actionSettings;
    AINetwork m_network{m_transport, m_clock, m_analytics, m_reporter};
    ManagedAIConnectionWarmState m_warmState{m_network};
    AIClientTextActions m_textActions{AIClientServices{m_context, m_network, m_refreshGate,
                                                       ChatCompatibilityProfileStore::forSharedSuite(m_suites),
                                                       m_packCache},
                                      m_warmState, m_actionSettings};
    TriggerFlagsCache m_triggerFlags;
    HostPolicyStore m_policies{m_suites, m_clock};
    FakePanelToolkit m_panels;
    ScriptedConsentPrompt m_consent{m_scheduler};
    FakeTriggerKeyMapping m_keyMapping;
    FakeTextClient m_field{m_scheduler, QStringLiteral("/ic/bench")};
    std::unique_ptr<QuillvaneInputController> m_controller;
};

void BM_TriggerToRequest4KB(benchmark::State &state)
{
    // The heap as the input method keeps it.
    keepFreedHeapForReuse();
    ensureCoreApplication();
    Service service;
    SecretKeychainStore secretService;
    FakeKeychainStore inMemory;
    Rig onKeyring(secretService, service);
    Rig onMemory(inMemory, service);
    if (!onKeyring.saved()) {
        state.SkipWithError("no keyring: run under tests/run-with-keyring.sh");
        return;
    }
    const QString text = paragraph();
    // The first conversions warm the connections and tell the body's size.
    if (!onMemory.convertOnce(service, text) || !onKeyring.convertOnce(service, text)) {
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

    std::vector<double> keyring;
    std::vector<double> memory;
    std::vector<double> bare;
    const auto runs = [&](std::vector<double> &into, const auto &once) {
        for (int i = 0; i < kRunsPerRound; ++i) {
            if (const std::optional<double> elapsed = once())
                into.push_back(*elapsed);
        }
    };
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            // Each path goes first in turn, so none always finds a warmer machine.
            const std::function<void()> paths[] = {
                [&] { runs(keyring, [&] { return onKeyring.convertOnce(service, text); }); },
                [&] { runs(memory, [&] { return onMemory.convertOnce(service, text); }); },
                [&] { runs(bare, bareOnce); },
            };
            for (int i = 0; i < 3; ++i)
                paths[(round + i) % 3]();
        }
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    constexpr std::size_t expected = kRounds * kRunsPerRound;
    if (keyring.size() != expected || memory.size() != expected || bare.size() != expected) {
        state.SkipWithError("a request did not reach the service");
        return;
    }
    quill::bench::reportSideBySide(state, "ours", keyring, "bare_curl", bare);
    state.counters["memory_keychain_median_us"] = quill::bench::percentile(memory, 0.5);
    state.counters["memory_keychain_p99_us"] = quill::bench::percentile(memory, 0.99);
    state.counters["own_work_median_us"] = state.counters["ours_median_us"] - state.counters["bare_curl_median_us"];
    state.counters["keyring_over_memory_median"] =
        state.counters["ours_median_us"] / state.counters["memory_keychain_median_us"];
    state.counters["body_bytes"] = double(body.size());
}
BENCHMARK(BM_TriggerToRequest4KB)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
