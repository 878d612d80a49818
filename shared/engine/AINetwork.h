#pragma once

#include "platform/clock/Clock.h"
#include "platform/http/HttpTransport.h"
#include "platform/log/Log.h"
#include "shared/engine/NetworkTimingSnapshot.h"
#include "shared/telemetry/NetworkTelemetryReporter.h"
#include "shared/telemetry/ProductAnalytics.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

namespace quill {

// The program's services that AI requests travel through and report to.
// References only; the program owns them. One transport serves every AI
// request of the process, so a connection opened by one (the warm-up) is
// reused by the next.
struct AINetwork {
    HttpTransport &session;
    const Clock &clock;
    // Its consent, read afresh for each request, gates the samples.
    const ProductAnalytics &analytics;
    NetworkTelemetryReporter &reporter;

    // Hands a sample to the reporter while analytics consent is on.
    void recordSample(NetworkTelemetrySample sample) const;
    // Milliseconds of uptime since `start`.
    double millisecondsSince(std::chrono::nanoseconds startUptime) const;
};

// Sends one model request and waits for the whole answer, then logs one
// "inference" line with its timing and records a sample: `route` is
// "managed" or "byok", `requestID` the value of its identifier field. A
// transfer failure (cancellation included) is logged and sampled too and
// returned unchanged; any HTTP status is an answer here.
QCoro::Task<HttpResult> performTimedRequest(AINetwork network, HttpRequest request, QString route, QString requestID,
                                            CancellationToken cancellation);

// The sample of one timed request. `status` is absent when no answer came.
NetworkTelemetrySample networkSample(const QString &kind, const QString &route, const QString &host,
                                     const NetworkTimingSnapshot &snapshot, std::optional<int> status,
                                     std::optional<double> gatewayMilliseconds, double totalMilliseconds);

// A duration for a log line: milliseconds with six decimals, -1 when absent.
QString logMilliseconds(std::optional<double> milliseconds);
// "true" or "false".
QString logFlag(bool value);

} // namespace quill
