#pragma once

#include "platform/http/CurlHttpTransport.h"
#include "shared/engine/OpenAIResponsesClient.h"
#include "shared/settings/KeychainItemStore.h"
#include "tests/support/analytics/RecordingAnalyticsClient.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/http/FakeHttpTransport.h"
#include "tests/support/http/LoopbackAIService.h"
#include "tests/support/http/RunTask.h"
#include "tests/support/keychain/FakeKeychainStore.h"
#include "tests/support/prefs/FakePreferenceSuites.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <ostream>

namespace quill {

inline void PrintTo(const AIClientFailure &failure, std::ostream *os)
{
    *os << errorTypeName(failure).toStdString() << ": " << errorMessageText(failure).toStdString();
}

} // namespace quill

namespace quill::test {

// The renewal the refresh gate runs, answered from a script (false when it
// runs out); a successful one stores the credential `onSuccess` writes.
struct ScriptedRenewal {
    QList<bool> results;
    int runs = 0;
    std::function<void()> onSuccess;
};

inline QCoro::Task<bool> runScriptedRenewal(ScriptedRenewal *renewal)
{
    ++renewal->runs;
    const bool ok = renewal->results.isEmpty() ? false : renewal->results.takeFirst();
    if (ok && renewal->onSuccess)
        renewal->onSuccess();
    co_return ok;
}

// An AI client wired to the loopback AI service over HTTPS, with fakes for
// the settings services, analytics consent (on) and a refresh gate whose
// renewal follows a script.
class AIClientFixture : public ::testing::Test {
public:
    // Plain HTTP on loopback spares a test the TLS set-up (most of its time
    // under the sanitizers) where the connection is not what it is about.
    explicit AIClientFixture(LoopbackHttpServer::Scheme scheme = LoopbackHttpServer::Scheme::https)
        : service(scheme)
    {
    }

    void SetUp() override
    {
        ensureCoreApplication();
        setAnalyticsConsent(true);
    }

    SettingsContext context()
    {
        return SettingsContext{suites, keychain, clock, configCache, ServiceOrigins{}, [] { return QStringList{"en-US"}; }};
    }
    // Through the real transport to the loopback service, or through the
    // recording fake, which answers at once.
    AINetwork network() { return AINetwork{transport, clock, analytics, reporter}; }
    AINetwork fakeNetwork() { return AINetwork{fakeTransport, clock, analytics, reporter}; }
    AIClientServices services(AINetwork over)
    {
        return AIClientServices{context(), over, refreshGate, ChatCompatibilityProfileStore::forSharedSuite(suites),
                                packCache};
    }
    OpenAIResponsesClient client(AISettings settings) { return OpenAIResponsesClient(std::move(settings), services(network())); }

    AISettings ownKeySettings(BYOKProvider provider, const QString &model, const QString &baseURL = {})
    {
        AISettings settings;
        settings.serviceMode = ServiceMode::customKey;
        settings.byokProviderID = rawValue(provider);
        settings.baseURL = baseURL.isNull() ? service.baseURL("/v1") : baseURL;
        settings.model = model;
        settings.apiKey = "sk-own-secret";
        return settings;
    }

    // Managed mode with a stored credential for the loopback gateway.
    AISettings managedSettings()
    {
        storeCredential("gw-key-1");
        AISettings settings;
        settings.serviceMode = ServiceMode::quillCard;
        return settings;
    }

    // Expires in an hour; due for renewal after `refreshAfterSeconds` (negative: already due).
    void storeCredential(const QString &key, const QString &baseURL = {}, int refreshAfterSeconds = 1800)
    {
        ManagedInferenceCredential credential;
        credential.baseURL = baseURL.isNull() ? service.baseURL() : baseURL;
        credential.apiKey = key;
        credential.model = "seed-2.0-mini";
        credential.expiresAt = clock.now().addSecs(3600);
        credential.refreshAfter = clock.now().addSecs(refreshAfterSeconds);
        credential.credentialID = "cred-1";
        ASSERT_TRUE(saveKeychainCodable(keychain, KeychainItems::managedInference, credential));
    }

    void setAnalyticsConsent(bool granted) { suites.sharedSuite()->seed(ProductAnalytics::kConsentKey, granted); }

    CompletionResult complete(const OpenAIResponsesClient &aiClient, CompletionRequest request = {"sys", "nihao"})
    {
        return runTask(aiClient.complete(std::move(request)));
    }

    static QJsonObject bodyOf(const ReceivedRequest &request) { return QJsonDocument::fromJson(request.body).object(); }

    // The model requests the service received, in order.
    QList<ReceivedRequest> modelRequests() const
    {
        QList<ReceivedRequest> requests;
        for (const ReceivedRequest &request : service.received()) {
            if (request.method == "POST")
                requests.append(request);
        }
        return requests;
    }

    LoopbackAIService service;
    CurlHttpTransport transport{CurlHttpTransport::Options{service.certificateFile()}};
    FakeHttpTransport fakeTransport;
    FakePreferenceSuites suites;
    FakeKeychainStore keychain;
    ManualClock clock;
    ConvertConfigCache configCache{ConvertConfigStore::defaultCopyText()};
    LexiconPackCache packCache;
    RecordingAnalyticsClient analyticsClient;
    ProductAnalytics analytics{context(), analyticsClient, [] { return BundleInfo(QJsonObject{}); }};
    NetworkTelemetryReporter reporter{[](QList<NetworkTelemetrySample>) -> QCoro::Task<std::expected<void, TelemetryFlushFailure>> {
                                          co_return std::expected<void, TelemetryFlushFailure>{};
                                      },
                                      clock, clock};
    ScriptedRenewal renewal;
    RefreshGate refreshGate{clock, keychain, [this] { return runScriptedRenewal(&renewal); }};
};

} // namespace quill::test
