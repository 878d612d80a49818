/*
 * Parses header lines and keeps the fields in an ordered list, matching names without regard to
 * case.
 */
#include "HttpHeaders.h"

namespace quill {

bool headerNamesEqual(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

std::optional<HttpHeader> parseHeaderField(QByteArrayView line)
{
    const qsizetype colon = line.indexOf(':');
    // A missing colon yields an empty name, so the check below refuses it along with ": x", and
    // slicing after the colon stays in range.
    const QByteArrayView name = colon < 0 ? QByteArrayView() : line.first(colon).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return HttpHeader{name.toByteArray(), line.sliced(colon + 1).trimmed().toByteArray()};
}

// The first match keeps its place and spelling, and later ones go: setting A to 9 in A:1, B:2, a:3
// leaves A:9, B:2.
void HttpHeaders::set(const QByteArray &name, const QByteArray &value)
{
    bool found = false;
    for (qsizetype i = 0; i < m_fields.size();) {
        if (!headerNamesEqual(m_fields[i].name, name)) {
            ++i;
            continue;
        }
        if (found) {
            // The index stays put because the next field has moved into it.
            m_fields.removeAt(i);
            continue;
        }
        m_fields[i].value = value;
        found = true;
        ++i;
    }
    if (!found)
        m_fields.append({name, value});
}

void HttpHeaders::remove(const QByteArray &name)
{
    m_fields.removeIf([&](const HttpHeader &field) { return headerNamesEqual(field.name, name); });
}

std::optional<QByteArray> HttpHeaders::value(const QByteArray &name) const
{
    for (const HttpHeader &field : m_fields) {
        if (headerNamesEqual(field.name, name))
            return field.value;
    }
    return std::nullopt;
}

QList<QByteArray> HttpHeaders::names() const
{
    QList<QByteArray> out;
    out.reserve(m_fields.size());
    for (const HttpHeader &field : m_fields)
        out.append(field.name);
    return out;
}

} // namespace quill
