#pragma once

#include <QString>

#include <optional>

namespace quill {

// Where the time of one request went, in milliseconds (not rounded). Phases
// that did not happen are absent: a reused connection has no name lookup,
// connect or TLS; plain http has no TLS; a request refused before sending has
// nothing at all.
struct HttpTiming {
    std::optional<double> dnsMilliseconds;
    std::optional<double> connectMilliseconds; // TCP connect, up to the start of TLS
    std::optional<double> tlsMilliseconds;
    // From the start of the request until it was ready to go out on the connection.
    std::optional<double> requestSentMilliseconds;
    // From the request going out until the first byte of the answer.
    std::optional<double> firstByteMilliseconds;
    // From the first byte of the answer until the last.
    std::optional<double> bodyMilliseconds;
    std::optional<double> totalMilliseconds;
    bool reusedConnection = false;
    // "http/1.1", "h2", ...; empty when no answer arrived.
    QString protocolName;

    bool operator==(const HttpTiming &) const = default;
};

} // namespace quill
