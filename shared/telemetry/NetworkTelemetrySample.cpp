/*
 * Writes one sample as JSON text, field by field through an ordered writer, because a QJsonObject
 * would sort the keys.
 */
#include "NetworkTelemetrySample.h"

#include "platform/json/OrderedObjectWriter.h"

namespace quill {

std::expected<QByteArray, JsonEncodeError> NetworkTelemetrySample::toJsonText() const
{
    json::OrderedObjectWriter writer;
    writer.add("kind", kind);
    writer.add("route", route);
    writer.add("host", host);
    if (protocolName)
        writer.add("protocol", *protocolName);
    if (reusedConnection)
        writer.add("reused", QJsonValue(*reusedConnection));
    if (status)
        writer.add("status", QJsonValue(*status));
    writer.add("ok", QJsonValue(ok));
    // Unlike the optionals above, durations are handed over without a test here, present or not.
    writer.addNumber("dns_ms", dnsMilliseconds);
    writer.addNumber("tcp_ms", tcpMilliseconds);
    writer.addNumber("tls_ms", tlsMilliseconds);
    writer.addNumber("ttfb_ms", firstByteMilliseconds);
    writer.addNumber("gateway_ms", gatewayMilliseconds);
    writer.addNumber("body_ms", bodyMilliseconds);
    // The total is always set; it is wrapped to take the same path as the other durations.
    writer.addNumber("total_ms", std::optional<double>(totalMilliseconds));
    return writer.finish();
}

} // namespace quill
