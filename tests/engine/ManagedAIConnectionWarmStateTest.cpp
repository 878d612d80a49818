/*
 * Tests the request that opens a connection to the managed gateway ahead of a conversion. An
 * activation builds a client from the current settings and hands it the warm state, which
 * remembers the last attempt and so limits how often a request goes out. Most tests use a fake
 * transport and a manual clock to check timing, eligibility, the health URL, logging and samples.
 * The last one uses the fixture's real network and local service to show that a conversion reuses
 * the warmed connection.
 */
#include "tests/engine/AIClientFixture.h"

#include "shared/engine/ManagedAIConnectionWarmState.h"
#include "tests/support/log/CapturingLogSink.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace quill::test {
namespace {

class ManagedAIConnectionWarmStateTest : public AIClientFixture {
protected:
    void SetUp() override
    {
        AIClientFixture::SetUp();
        // This is the fallback answer. Results queued by a test are used up first, so a single
        // enqueued error affects just the next request.
        fakeTransport.setHandler([](const HttpRequest &) { return HttpResult{HttpResponse{200, {}, "{}"}, {}}; });
    }

    // Activations of the controller: a client of the settings of the moment,
    // warming through the fake transport.
    void activate(const AISettings &settings)
    {
        // The client is a temporary that is gone after the call, so whatever must last from one
        // activation to the next has to live in warmState.
        OpenAIResponsesClient(settings, services(fakeNetwork())).prewarmManagedConnection(warmState);
    }

    // One state serves all activations of a test, so its last attempt time carries over between
    // them. It is built over the same fake network as the clients above.
    ManagedAIConnectionWarmState warmState{fakeNetwork()};
};

TEST_F(ManagedAIConnectionWarmStateTest, AtMostOneWarmUpAMinuteFailedOrNot)
{
    // On a clock starting at 0 s, attempts go out at 0, 61 and 121 s; the activations at 10 and
    // 180.999 s are held off. The one at 61 s comes only 51 s after the refused activation, which
    // shows that a refusal does not restart the minute.
    const AISettings managed = managedSettings();
    fakeTransport.enqueueError(HttpError{HttpErrorKind::timedOut, {}});
    activate(managed);
    ASSERT_EQ(fakeTransport.requests().size(), 1);
    clock.advance(10s);
    activate(managed);
    EXPECT_EQ(fakeTransport.requests().size(), 1) << "a failed attempt holds off the next one too";
    clock.advance(51s);
    activate(managed);
    EXPECT_EQ(fakeTransport.requests().size(), 2);
    clock.advance(60s);
    activate(managed);
    EXPECT_EQ(fakeTransport.requests().size(), 3) << "exactly 60 s after the last attempt";
    clock.advance(59999ms);
    activate(managed);
    EXPECT_EQ(fakeTransport.requests().size(), 3);

    // The complete list of header names also shows that the warm-up sends no authorization header.
    // It only needs to open the connection, so a plain GET without a body is enough.
    const HttpRequest &request = fakeTransport.lastRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.url.toString(), service.baseURL("/health/liveliness"));
    EXPECT_EQ(request.timeout, std::chrono::milliseconds(5000));
    EXPECT_TRUE(request.mayUseHttp3);
    EXPECT_FALSE(request.body.has_value());
    EXPECT_EQ(request.headers.names(), (QList<QByteArray>{"X-Quillvane-Request-ID", "X-Quillvane-Preconnect"}));
    EXPECT_EQ(request.headers.value("X-Quillvane-Preconnect"), "1");
    // Requests 1 and 2 are the two successful warm-ups, and each must carry a fresh ID.
    EXPECT_NE(fakeTransport.requests()[1].headers.value("X-Quillvane-Request-ID"),
              fakeTransport.requests()[2].headers.value("X-Quillvane-Request-ID"));
}

TEST_F(ManagedAIConnectionWarmStateTest, OnlyAUsableManagedCredentialOverHttpsIsWarmed)
{
    const AISettings managed = managedSettings();
    // The rows run in order on one fixture, so each starts from what the last one left. The clock
    // stays 3601 s ahead after the expired row, for example, and the rows after it store a new
    // credential before they activate.
    const struct {
        const char *name;
        std::function<void()> arrange;
        AISettings settings;
    } cases[] = {
        {"own-key mode", [] {}, ownKeySettings(BYOKProvider::openAICompatible, "m", "https://llm.example/v1")},
        {"no credential", [this] { deleteKeychainItem(keychain, KeychainItems::managedInference); }, managed},
        {"expired credential", [this] { storeCredential("k"); clock.advance(3601s); }, managed},
        {"http gateway", [this] { storeCredential("k", "http://127.0.0.1:9/v1"); }, managed},
        {"no host", [this] { storeCredential("k", "https:///v1"); }, managed},
        {"not a URL", [this] { storeCredential("k", "https://exa mple.com"); }, managed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        activate(c.settings);
        EXPECT_TRUE(fakeTransport.requests().isEmpty());
        // An activation that does not qualify must not be recorded as an attempt, or it would hold
        // off a valid one for the next minute. It also means that the time limit cannot be what
        // keeps the later rows quiet.
        EXPECT_FALSE(warmState.lastAttemptUptime().has_value());
    }
}

TEST_F(ManagedAIConnectionWarmStateTest, HealthURL)
{
    const struct {
        QString base;
        std::optional<QString> health;
    } cases[] = {
        {"https://gw.example:8443/v1?x=1#f", "https://gw.example:8443/health/liveliness"},
        {"https://user@gw.example/a/b/", "https://user@gw.example/health/liveliness"},
        {"https://gw.example", "https://gw.example/health/liveliness"},
        {"http://gw.example/v1", std::nullopt},
        {"HTTPS://gw.example/v1", std::nullopt},
        {"https:///v1", std::nullopt},
        {"gw.example/v1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        const std::optional<QUrl> health = ManagedAIConnectionWarmState::healthURL(c.base);
        EXPECT_EQ(health ? std::optional(health->toString()) : std::nullopt, c.health) << c.base.toStdString();
    }
}

TEST_F(ManagedAIConnectionWarmStateTest, AWarmUpIsLoggedAndSampledOnlyWithConsentAndNeverFails)
{
    ScopedLogCapture logs;
    // The timings all differ, so a value logged under the wrong label would show up in the line
    // below.
    HttpTiming timing;
    timing.dnsMilliseconds = 1.5;
    timing.connectMilliseconds = 2;
    timing.tlsMilliseconds = 3;
    timing.firstByteMilliseconds = 4;
    timing.totalMilliseconds = 11;
    timing.protocolName = "h2";
    fakeTransport.enqueue(HttpResponse{503, {{"Server-Timing", "gateway;dur=9"}}, "busy"}, timing);
    const AISettings managed = managedSettings();
    activate(managed);

    ASSERT_EQ(logs->withEvent("preconnect").size(), 1);
    // An HTTP error status is still a completed exchange, so this record has a status and timings
    // and no outcome field. The first byte time and the Server-Timing value do not appear in it.
    const LogRecord line = logs->withEvent("preconnect").first();
    EXPECT_EQ(line.message(),
              "preconnect requestID=" + fakeTransport.lastRequest().headers.value("X-Quillvane-Request-ID").value_or("")
                  + " host=127.0.0.1 status=503 reused=false proxy=false protocol=h2 dns_ms=1.500000 tcp_ms=2.000000"
                    " tls_ms=3.000000 total_ms=11.000000");
    QList<NetworkTelemetrySample> samples = reporter.pendingSamples();
    ASSERT_EQ(samples.size(), 1);
    // The sample carries the same timings as the log line. Its status of 503 makes it not ok,
    // although the connection itself was established.
    NetworkTelemetrySample expected = networkSample("preconnect", "managed", "127.0.0.1",
                                                    NetworkTimingSnapshot::from(timing), 503, std::nullopt, 11);
    EXPECT_EQ(samples[0], expected);
    EXPECT_FALSE(samples[0].ok);

    setAnalyticsConsent(false);
    fakeTransport.enqueueError(HttpError{HttpErrorKind::cannotConnect, {}});
    // Without this step the second activation would fall within the minute and send nothing, and
    // the check for a missing sample would prove nothing. The log gains a second record even
    // without consent, while the one pending sample is still the first.
    clock.advance(60s);
    activate(managed);
    ASSERT_EQ(logs->withEvent("preconnect").size(), 2);
    EXPECT_EQ(logs->withEvent("preconnect")[1].value("outcome"), "failed");
    EXPECT_EQ(logs->withEvent("preconnect")[1].value("errorType"), "cannotConnect");
    EXPECT_EQ(reporter.pendingCount(), 1) << "no sample without consent";
}

TEST_F(ManagedAIConnectionWarmStateTest, TheNextConversionUsesTheWarmedConnection)
{
    ScopedLogCapture logs;
    // This test needs a state of its own, because the fixture's warmState is bound to the fake
    // network and would never open a connection to the service.
    ManagedAIConnectionWarmState realWarmState{network()};
    const OpenAIResponsesClient aiClient = client(managedSettings());
    aiClient.prewarmManagedConnection(realWarmState);
    // The warm-up finishes through the event loop, and its log record is the sign that it is done.
    // A conversion started earlier could open a second connection. If the 10 s run out, the loop
    // ends and the assertion below reports it.
    const QDeadlineTimer deadline(10'000);
    while (logs->withEvent("preconnect").isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    ASSERT_EQ(logs->withEvent("preconnect").size(), 1);
    EXPECT_EQ(logs->withEvent("preconnect")[0].value("status"), "200");

    ASSERT_TRUE(complete(aiClient));
    // One request at each path over a single connection means that the conversion travelled on the
    // one the warm-up had opened.
    EXPECT_EQ(service.receivedAt("/health/liveliness").size(), 1);
    EXPECT_EQ(service.receivedAt("/v1/responses").size(), 1);
    EXPECT_EQ(service.connectionCount(), 1);
    EXPECT_EQ(logs->withEvent("inference")[0].value("reused"), "true");
}

} // namespace
} // namespace quill::test
