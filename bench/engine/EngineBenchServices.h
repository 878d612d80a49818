#pragma once

// The services an AI client needs in the engine benchmarks: the loopback AI
// service over HTTPS with the real transport, in-memory fakes for settings,
// keychain and consent (their own benchmarks measure them), and a managed
// credential for the service, so the client takes the managed road.

#include "platform/http/CurlHttpTransport.h"
#include "shared/engine/ManagedAIConnectionWarmState.h"
#include "shared/engine/OpenAIResponsesClient.h"
#include "shared/settings/KeychainItemStore.h"
#include "tests/support/analytics/RecordingAnalyticsClient.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/http/LoopbackAIService.h"
#include "tests/support/keychain/FakeKeychainStore.h"
#include "tests/support/prefs/FakePreferenceSuites.h"

namespace quill::bench {

struct EngineBenchServices {
    EngineBenchServices()
    {
        const ManagedInferenceCredential credential{service.baseURL(),      QStringLiteral("gw-key"),
                                                    QStringLiteral("m"),    clock.now().addDays(1),
                                                    clock.now().addDays(1), QStringLiteral("c")};
        (void)saveKeychainCodable(keychain, KeychainItems::managedInference, credential);
        settings.serviceMode = ServiceMode::quillCard;
    }

    // A client of `settings` whose requests go out over `over`, with the
    // managed credential read (as an action reads it at its start).
    OpenAIResponsesClient client(const AINetwork &over)
    {
        return OpenAIResponsesClient(settings,
                                     AIClientServices{context, over, refreshGate,
                                                      ChatCompatibilityProfileStore::forSharedSuite(suites), packCache},
                                     readManagedCredential(keychain));
    }

    test::LoopbackAIService service;
    CurlHttpTransport transport{CurlHttpTransport::Options{service.certificateFile()}};
    test::FakePreferenceSuites suites;
    test::FakeKeychainStore keychain;
    test::ManualClock clock;
    ConvertConfigCache configCache{ConvertConfigStore::defaultCopyText()};
    LexiconPackCache packCache;
    test::RecordingAnalyticsClient analyticsClient;
    SettingsContext context{suites, keychain, clock, configCache, ServiceOrigins{}, [] { return QStringList{"en-US"}; }};
    ProductAnalytics analytics{context, analyticsClient, [] { return BundleInfo(QJsonObject{}); }};
    NetworkTelemetryReporter reporter{[](QList<NetworkTelemetrySample>) -> QCoro::Task<std::expected<void, TelemetryFlushFailure>> {
                                          co_return std::expected<void, TelemetryFlushFailure>{};
                                      },
                                      clock, clock};
    RefreshGate refreshGate{clock, keychain, []() -> QCoro::Task<bool> { co_return false; }};
    AINetwork network{transport, clock, analytics, reporter};
    ManagedAIConnectionWarmState warmState{network};
    AISettings settings;
};

} // namespace quill::bench
