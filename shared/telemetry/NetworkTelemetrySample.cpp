#include "NetworkTelemetrySample.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace quill {

namespace {

// Writes members in the order they are added (QJsonObject would sort them).
class OrderedObjectWriter {
public:
    void add(const char *key, const QJsonValue &value)
    {
        if (m_text.size() > 1)
            m_text += ',';
        m_text += encodeValue(QString::fromLatin1(key)) + ':' + encodeValue(value);
    }
    void addDuration(const char *key, const std::optional<double> &value)
    {
        if (!value)
            return;
        if (!std::isfinite(*value)) {
            if (!m_error)
                m_error = JsonEncodeError{QString::fromLatin1(key)};
            return;
        }
        add(key, QJsonValue(*value));
    }

    std::expected<QByteArray, JsonEncodeError> finish()
    {
        if (m_error)
            return std::unexpected(*m_error);
        return m_text + '}';
    }

private:
    static QByteArray encodeValue(const QJsonValue &value)
    {
        const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return array.mid(1, array.size() - 2);
    }

    QByteArray m_text = "{";
    std::optional<JsonEncodeError> m_error;
};

} // namespace

std::expected<QByteArray, JsonEncodeError> NetworkTelemetrySample::toJsonText() const
{
    OrderedObjectWriter writer;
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
    writer.addDuration("dns_ms", dnsMilliseconds);
    writer.addDuration("tcp_ms", tcpMilliseconds);
    writer.addDuration("tls_ms", tlsMilliseconds);
    writer.addDuration("ttfb_ms", firstByteMilliseconds);
    writer.addDuration("gateway_ms", gatewayMilliseconds);
    writer.addDuration("body_ms", bodyMilliseconds);
    writer.addDuration("total_ms", std::optional<double>(totalMilliseconds));
    return writer.finish();
}

} // namespace quill
