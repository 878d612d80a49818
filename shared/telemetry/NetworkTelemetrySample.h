#pragma once

#include "platform/json/Json.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

namespace quill {

// The network timing of one request (a model request or a gateway warm-up),
// as uploaded to the control plane. Only ever written, never read back.
struct NetworkTelemetrySample {
    QString kind;
    QString route;
    QString host;
    std::optional<QString> protocolName;
    std::optional<bool> reusedConnection;
    std::optional<qint64> status;
    bool ok = false;
    std::optional<double> dnsMilliseconds;
    std::optional<double> tcpMilliseconds;
    std::optional<double> tlsMilliseconds;
    std::optional<double> firstByteMilliseconds;
    std::optional<double> gatewayMilliseconds;
    std::optional<double> bodyMilliseconds;
    double totalMilliseconds = 0;

    // One compact JSON object with the keys "kind", "route", "host",
    // "protocol", "reused", "status", "ok", "dns_ms", "tcp_ms", "tls_ms",
    // "ttfb_ms", "gateway_ms", "body_ms", "total_ms" in that order; absent
    // fields are left out. A duration that is not a finite number cannot be
    // written.
    std::expected<QByteArray, JsonEncodeError> toJsonText() const;

    bool operator==(const NetworkTelemetrySample &) const = default;
};

} // namespace quill
