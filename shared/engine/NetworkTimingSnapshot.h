#pragma once

#include "platform/http/HttpHeaders.h"
#include "platform/http/HttpTiming.h"

#include <QString>

#include <optional>

namespace quill {

// Where the time of one AI request went, in milliseconds (not rounded), as
// logged and sampled. Built from the transport's timing of the request: a
// reused connection has no name lookup, connect or TLS interval, and a request
// that never went out has no intervals at all.
struct NetworkTimingSnapshot {
    std::optional<double> dnsMilliseconds;
    std::optional<double> connectMilliseconds; // TCP, up to the start of TLS
    std::optional<double> tlsMilliseconds;
    std::optional<double> firstByteMilliseconds;
    std::optional<double> bodyMilliseconds;
    std::optional<double> totalMilliseconds;
    bool reusedConnection = false;
    // libcurl 7.88 does not say whether a proxy carried the request; reported false.
    bool proxyConnection = false;
    QString protocolName = QStringLiteral("unknown"); // "h2", "http/1.1", ...

    static NetworkTimingSnapshot from(const HttpTiming &timing);
    bool operator==(const NetworkTimingSnapshot &) const = default;
};

// The gateway's own processing time from the "Server-Timing" fields of an
// answer: the "dur" of the first entry named exactly "gateway" that has one.
// A "dur" that is not a number ends the search with nothing.
std::optional<double> gatewayDurationFromServerTiming(const HttpHeaders &headers);

} // namespace quill
