#pragma once

#include "platform/json/Json.h"

#include <QByteArray>
#include <QJsonValue>

#include <expected>
#include <optional>

namespace quill::json {

// Writes a JSON object's members in the order they are added (QJsonObject
// would sort them), for bodies whose order a peer or a test relies on.
class OrderedObjectWriter {
public:
    void add(const char *key, const QJsonValue &value);
    // A number; absent ones are left out, and one that is not finite (which
    // JSON cannot hold) fails the whole object with its key.
    void addNumber(const char *key, const std::optional<double> &value);

    std::expected<QByteArray, JsonEncodeError> finish() const;

private:
    QByteArray m_text = "{";
    std::optional<JsonEncodeError> m_error;
};

} // namespace quill::json
