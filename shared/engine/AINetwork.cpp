/*
 * Times one HTTP request to a model and turns its outcome into a log line and a telemetry sample.
 * performTimedRequest reads the uptime clock, awaits the transport, condenses the reported timing
 * into a snapshot and then branches on whether a response arrived. Both branches log first and
 * then pass what networkSample builds to recordSample, so the log line appears with or without
 * analytics consent while the sample depends on it. The transport's result goes back to the caller
 * as it came.
 */
#include "AINetwork.h"
#include "platform/log/Loggers.h"

namespace quill {

void AINetwork::recordSample(NetworkTelemetrySample sample) const
{
    // Consent is read after the request has ended, so withdrawing it while a request is under way
    // already stops that request's sample.
    if (analytics.isConsentGranted())
        reporter.record(std::move(sample));
}

double AINetwork::millisecondsSince(std::chrono::nanoseconds startUptime) const
{
    // The double-based duration keeps the fraction: 1,500,000 ns gives 1.5, where whole
    // milliseconds would give 1.
    return std::chrono::duration<double, std::milli>(clock.uptime() - startUptime).count();
}

QString logFlag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString logMilliseconds(std::optional<double> milliseconds)
{
    // An absent value gives "-1.000000" and a real zero "0.000000", so a phase that took no time
    // differs from one without a measurement.
    return QString::number(milliseconds.value_or(-1.0), 'f', 6);
}

NetworkTelemetrySample networkSample(const QString &kind, const QString &route, const QString &host,
                                     const NetworkTimingSnapshot &snapshot, std::optional<int> status,
                                     std::optional<double> gatewayMilliseconds, double totalMilliseconds)
{
    NetworkTelemetrySample sample;
    sample.kind = kind;
    sample.route = route;
    sample.host = host;
    sample.protocolName = snapshot.protocolName;
    sample.reusedConnection = snapshot.reusedConnection;
    if (status)
        sample.status = *status;
    // The presence test must come first, because reading an empty optional is undefined. 204
    // counts as ok; 304, 500 and a missing answer do not.
    sample.ok = status && *status >= 200 && *status <= 299;
    sample.dnsMilliseconds = snapshot.dnsMilliseconds;
    sample.tcpMilliseconds = snapshot.connectMilliseconds;
    sample.tlsMilliseconds = snapshot.tlsMilliseconds;
    sample.firstByteMilliseconds = snapshot.firstByteMilliseconds;
    sample.gatewayMilliseconds = gatewayMilliseconds;
    sample.bodyMilliseconds = snapshot.bodyMilliseconds;
    sample.totalMilliseconds = totalMilliseconds;
    return sample;
}

QCoro::Task<HttpResult> performTimedRequest(AINetwork network, HttpRequest request, QString route, QString requestID,
                                            CancellationToken cancellation)
{
    // The host is copied out now because the request is moved into send below.
    const QString host = request.url.host();
    const std::chrono::nanoseconds start = network.clock.uptime();
    HttpResult result = co_await network.session.send(std::move(request), std::move(cancellation));
    const double elapsed = network.millisecondsSince(start);
    const NetworkTimingSnapshot snapshot = NetworkTimingSnapshot::from(result.timing);
    // The transport's own total wins; the clock difference, which also includes the wait until
    // this coroutine resumes, is only the fallback.
    const double total = snapshot.totalMilliseconds.value_or(elapsed);

    // This branch has to return, since the code after it reads the response's status and headers.
    if (!result.response) {
        logs::network().notice(QStringLiteral("inference"),
                            {{QStringLiteral("requestID"), requestID},
                             {QStringLiteral("route"), route},
                             {QStringLiteral("host"), host},
                             {QStringLiteral("outcome"), QStringLiteral("transportError")},
                             {QStringLiteral("errorType"), rawValue(result.response.error().kind)},
                             {QStringLiteral("reused"), logFlag(snapshot.reusedConnection)},
                             {QStringLiteral("proxy"), logFlag(snapshot.proxyConnection)},
                             {QStringLiteral("total_ms"), logMilliseconds(total)}});
        // Without an answer there is neither a status nor a gateway time, but the sample still
        // carries whatever phases the snapshot holds.
        network.recordSample(networkSample(QStringLiteral("inference"), route, host, snapshot, std::nullopt, std::nullopt, total));
        co_return result;
    }

    const int status = result.response->status;
    const std::optional<double> gateway = gatewayDurationFromServerTiming(result.response->headers);
    logs::network().notice(QStringLiteral("inference"),
                        {{QStringLiteral("requestID"), requestID},
                         {QStringLiteral("route"), route},
                         {QStringLiteral("host"), host},
                         {QStringLiteral("status"), QString::number(status)},
                         {QStringLiteral("reused"), logFlag(snapshot.reusedConnection)},
                         {QStringLiteral("proxy"), logFlag(snapshot.proxyConnection)},
                         {QStringLiteral("protocol"), snapshot.protocolName},
                         {QStringLiteral("dns_ms"), logMilliseconds(snapshot.dnsMilliseconds)},
                         {QStringLiteral("tcp_ms"), logMilliseconds(snapshot.connectMilliseconds)},
                         {QStringLiteral("tls_ms"), logMilliseconds(snapshot.tlsMilliseconds)},
                         {QStringLiteral("ttfb_ms"), logMilliseconds(snapshot.firstByteMilliseconds)},
                         {QStringLiteral("gateway_ms"), logMilliseconds(gateway)},
                         {QStringLiteral("total_ms"), logMilliseconds(total)}});
    // An HTTP error such as 500 is sampled here too, with its status and ok set to false.
    network.recordSample(networkSample(QStringLiteral("inference"), route, host, snapshot, status, gateway, total));
    co_return result;
}

} // namespace quill
