/*
 * Grows the object's text member by member; finish() closes a copy, or gives the first error kept.
 */
#include "OrderedObjectWriter.h"

#include <cmath>

namespace quill::json {

void OrderedObjectWriter::add(const char *key, const QJsonValue &value)
{
    // A size of 1 is the opening brace alone: no comma yet.
    if (m_text.size() > 1)
        m_text += ',';
    m_text += encodeValue(QString::fromLatin1(key)) + ':' + encodeValue(value);
}

void OrderedObjectWriter::addNumber(const char *key, const std::optional<double> &value)
{
    if (!value)
        return;
    if (!std::isfinite(*value)) {
        // Only the first failing key is kept.
        if (!m_error)
            m_error = JsonEncodeError{QString::fromLatin1(key)};
        return;
    }
    add(key, QJsonValue(*value));
}

std::expected<QByteArray, JsonEncodeError> OrderedObjectWriter::finish() const
{
    if (m_error)
        return std::unexpected(*m_error);
    return m_text + '}';
}

} // namespace quill::json
