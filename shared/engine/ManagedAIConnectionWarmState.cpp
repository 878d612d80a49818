/*
 * Opens the gateway's connection ahead of need by sending a small GET and recording how long it
 * took. A caller derives the address with healthURL and hands it to preconnect, which applies the
 * throttle and starts a coroutine. That coroutine owns copies of all it needs, so it can finish
 * independently of the object that started it. Success and failure alike end in one log notice and
 * one timing sample, and no result goes back to the caller.
 */
#include "ManagedAIConnectionWarmState.h"

#include "platform/encoding/Encoding.h"
#include "platform/log/Loggers.h"

namespace quill {
namespace {

// Both parameters are taken by value so that they live in the coroutine's frame; references could
// dangle after the first suspension, because the caller does not wait.
QCoro::Task<void> sendPreconnect(AINetwork network, QUrl url)
{
    const QString requestID = encoding::lowercaseUuid();
    // Read before the URL is moved into the request, as the log lines and samples still need the
    // host afterwards.
    const QString host = url.host();
    HttpRequest request;
    request.method = "GET";
    request.url = std::move(url);
    request.headers = {{"X-Quillvane-Request-ID", requestID.toLatin1()}, {"X-Quillvane-Preconnect", "1"}};
    request.timeout = ManagedAIConnectionWarmState::kTimeout;
    request.mayUseHttp3 = true;

    // Measured here as a fallback: the transport's own total is preferred, and this elapsed time
    // fills in when it has none.
    const std::chrono::nanoseconds start = network.clock.uptime();
    const HttpResult result = co_await network.session.send(std::move(request));
    const double elapsed = network.millisecondsSince(start);
    const NetworkTimingSnapshot snapshot = NetworkTimingSnapshot::from(result.timing);
    const QString kind = QStringLiteral("preconnect");
    const QString route = QStringLiteral("managed");

    // Without a response there is no status to report, so the sample carries nullopt in its place.
    if (!result.response) {
        logs::network().notice(kind, {{QStringLiteral("requestID"), requestID},
                                   {QStringLiteral("host"), host},
                                   {QStringLiteral("outcome"), QStringLiteral("failed")},
                                   {QStringLiteral("errorType"), rawValue(result.response.error().kind)},
                                   {QStringLiteral("total_ms"), logMilliseconds(elapsed)}});
        network.recordSample(networkSample(kind, route, host, snapshot, std::nullopt, std::nullopt,
                                           snapshot.totalMilliseconds.value_or(elapsed)));
        co_return;
    }
    // Any HTTP answer takes this path, a 503 included; the status is recorded but not judged.
    const int status = result.response->status;
    const double total = snapshot.totalMilliseconds.value_or(elapsed);
    logs::network().notice(kind, {{QStringLiteral("requestID"), requestID},
                               {QStringLiteral("host"), host},
                               {QStringLiteral("status"), QString::number(status)},
                               {QStringLiteral("reused"), logFlag(snapshot.reusedConnection)},
                               {QStringLiteral("proxy"), logFlag(snapshot.proxyConnection)},
                               {QStringLiteral("protocol"), snapshot.protocolName},
                               {QStringLiteral("dns_ms"), logMilliseconds(snapshot.dnsMilliseconds)},
                               {QStringLiteral("tcp_ms"), logMilliseconds(snapshot.connectMilliseconds)},
                               {QStringLiteral("tls_ms"), logMilliseconds(snapshot.tlsMilliseconds)},
                               {QStringLiteral("total_ms"), logMilliseconds(total)}});
    network.recordSample(networkSample(kind, route, host, snapshot, status, std::nullopt, total));
}

} // namespace

ManagedAIConnectionWarmState::ManagedAIConnectionWarmState(AINetwork network) : m_network(network) {}

std::optional<QUrl> ManagedAIConnectionWarmState::healthURL(const QString &baseURL)
{
    // Exactly "https": the parser would lower-case the scheme.
    if (!baseURL.startsWith(u"https:"))
        return std::nullopt;
    // Strict mode rejects malformed input instead of repairing it, so a mistyped base URL yields
    // nothing rather than a guessed address.
    QUrl url(baseURL, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    url.setPath(QStringLiteral("/health/liveliness"));
    // A null string removes the query together with its "?"; an empty non-null one would leave the
    // "?" behind. The fragment works the same way.
    url.setQuery(QString());
    url.setFragment(QString());
    if (!url.isValid())
        return std::nullopt;
    return url;
}

void ManagedAIConnectionWarmState::preconnect(QUrl healthURL)
{
    const std::chrono::nanoseconds now = m_network.clock.uptime();
    // With no earlier attempt the call goes through. After one at 100 s, a call at 159 s is
    // dropped and one at 160 s is sent.
    if (m_lastAttemptUptime && now - *m_lastAttemptUptime < kMinimumInterval)
        return;
    m_lastAttemptUptime = now;
    // Runs on after this call returns; it touches nothing of this object.
    sendPreconnect(m_network, std::move(healthURL));
}

} // namespace quill
