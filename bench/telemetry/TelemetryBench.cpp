// The two telemetry calls that run on the main thread after every request or
// conversion: `ProductAnalytics::capture` (consent read from the SQLite suite,
// managed settings, the real analytics client queueing for the loopback
// collector) and `NetworkTelemetryReporter::record` (with the control-plane
// client's upload as its flush). Each call is timed on its own; the uploads
// they schedule run between calls, outside the timed part, as they would from
// the event loop. Capture is compared with its floor, the plain SQLite read of
// the consent flag, timed in the same loop, call for call.

#include "bench/support/Percentiles.h"
#include "platform/analytics/HttpAnalyticsClient.h"
#include "platform/http/CurlHttpTransport.h"
#include "platform/prefs/SqlitePreferenceSuites.h"
#include "shared/account/client/QuillvaneControlPlaneClient.h"
#include "shared/telemetry/NetworkTelemetryReporter.h"
#include "shared/telemetry/ProductAnalytics.h"
#include "tests/support/analytics/LoopbackAnalyticsCollector.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/http/LoopbackHttpServer.h"
#include "tests/support/http/RunTask.h"
#include "tests/support/keychain/FakeKeychainStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace quill;
using namespace quill::test;
using bench::microsecondsOf;
using bench::percentile;

// Lets the scheduled uploads start and finish.
void serveUploads(ManualClock &clock)
{
    clock.runDue();
    QCoreApplication::processEvents();
}

void BM_ProductAnalyticsCapture(benchmark::State &state)
{
    ensureCoreApplication();
    QTemporaryDir folder;
    SqlitePreferenceSuites suites(folder.path(), QStringLiteral("com.halvoric.inputmethod.Quillvane"));
    FakeKeychainStore keychain;
    ManualClock clock;
    ConvertConfigCache configCache(ConvertConfigStore::defaultCopyText());
    const SettingsContext context{suites, keychain, clock, configCache, ServiceOrigins{},
                                  [] { return QStringList{QStringLiteral("en-US")}; }};
    LoopbackAnalyticsCollector collector;
    CurlHttpTransport transport;
    HttpAnalyticsClient client(transport, clock, clock, suites);
    const BundleInfo info(QJsonObject{{QStringLiteral("QuillvaneAnalyticsToken"), QStringLiteral("phc_bench")},
                                      {QStringLiteral("QuillvaneAnalyticsHost"), collector.host()},
                                      {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.4.0")},
                                      {QStringLiteral("CFBundleVersion"), QStringLiteral("42")}});
    ProductAnalytics analytics(context, client, [&info] { return info; });
    analytics.setConsent(true);

    AISettings settings; // managed, with a Singapore route: the longest property path
    settings.cardModel = QStringLiteral("quillvane-convert-asia-glm");
    const ProductAnalyticsEventProperties properties{
        {ProductAnalyticsProperty::actionType, QStringLiteral("convert")},
        {ProductAnalyticsProperty::outcome, QStringLiteral("succeeded")},
        {ProductAnalyticsProperty::errorCategory, QStringLiteral("unknown")},
        {ProductAnalyticsProperty::latencyBucket, QStringLiteral("500_1499ms")},
    };
    const auto sharedSuite = suites.open(kSharedSuiteName);

    std::vector<double> capture, consentRead;
    bool recorded = true;
    for (auto _ : state) {
        capture.push_back(microsecondsOf([&] {
            recorded = analytics.capture(ProductAnalyticsEvent::conversionFinished,
                                         ProductAnalyticsSurface::macInputMethod, settings, QStringLiteral("unknown"),
                                         properties) && recorded;
        }));
        consentRead.push_back(microsecondsOf(
            [&] { benchmark::DoNotOptimize(sharedSuite->boolean(ProductAnalytics::kConsentKey)); }));
        state.PauseTiming();
        serveUploads(clock);
        state.ResumeTiming();
    }
    QElapsedTimer waited;
    waited.start();
    while ((client.isUploading() || client.queuedCount() >= HttpAnalyticsClient::kFlushCount) && waited.elapsed() < 10'000)
        serveUploads(clock);
    if (!recorded)
        state.SkipWithError("a capture was refused");
    state.counters["capture_median_us"] = percentile(capture, 0.5);
    state.counters["consent_read_median_us"] = percentile(consentRead, 0.5);
    state.counters["capture_to_read_ratio"] = percentile(capture, 0.5) / std::max(percentile(consentRead, 0.5), 1e-9);
    state.counters["delivered_events"] = double(collector.acceptedEvents().size());
}

NetworkTelemetrySample gatewaySample()
{
    NetworkTelemetrySample sample;
    sample.kind = QStringLiteral("inference");
    sample.route = QStringLiteral("managed");
    sample.host = QStringLiteral("gateway.example.test");
    sample.protocolName = QStringLiteral("h2");
    sample.reusedConnection = true;
    sample.status = 200;
    sample.ok = true;
    sample.firstByteMilliseconds = 210.5;
    sample.gatewayMilliseconds = 180.25;
    sample.bodyMilliseconds = 12.0;
    sample.totalMilliseconds = 223.0;
    return sample;
}

void BM_NetworkTelemetryRecord(benchmark::State &state)
{
    ensureCoreApplication();
    LoopbackHttpServer server;
    server.answer("POST", "/v1/telemetry/network", ScriptedAnswer::json(202, ""));
    CurlHttpTransport transport;
    ManualClock scheduler;
    const QuillvaneControlPlaneClient client(transport, server.baseUrl(), [] {
        return BundleInfo(QJsonObject{{QStringLiteral("CFBundleVersion"), QStringLiteral("42")}});
    });
    SystemClock clock;
    NetworkTelemetryReporter reporter(client.networkTelemetryFlush(), clock, scheduler);
    const NetworkTelemetrySample sample = gatewaySample();

    std::vector<double> record;
    for (auto _ : state) {
        record.push_back(microsecondsOf([&] { reporter.record(sample); }));
        state.PauseTiming();
        // Each upload reaches the server before the next sample, so no
        // backlog of transfers builds up behind the timed calls.
        serveUploads(scheduler);
        const int uploads = int(record.size() / NetworkTelemetryReporter::kFlushCount);
        QElapsedTimer waited;
        waited.start();
        while (server.receivedCount() < uploads && waited.elapsed() < 5'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        state.ResumeTiming();
    }
    state.counters["record_median_us"] = percentile(record, 0.5);
    state.counters["record_p99_us"] = percentile(record, 0.99);
    state.counters["uploads_received"] = server.receivedCount();
}

BENCHMARK(BM_ProductAnalyticsCapture)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_NetworkTelemetryRecord)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
