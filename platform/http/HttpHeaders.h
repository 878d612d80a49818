#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace quill {

struct HttpHeader {
    QByteArray name;
    QByteArray value;
    bool operator==(const HttpHeader &) const = default;
};

// Header fields in the order they are sent or arrived. Names compare without
// regard to case; the stored spelling is kept as given.
class HttpHeaders {
public:
    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<HttpHeader> fields) : m_fields(fields) {}

    // Replaces the value of the first field of that name in place (dropping
    // any later ones), or appends the field when there is none.
    void set(const QByteArray &name, const QByteArray &value);
    // Appends without looking for an earlier field of the same name.
    void append(const QByteArray &name, const QByteArray &value) { m_fields.append({name, value}); }
    void remove(const QByteArray &name);

    // The first value of that name.
    std::optional<QByteArray> value(const QByteArray &name) const;
    bool contains(const QByteArray &name) const { return value(name).has_value(); }
    QList<QByteArray> names() const;

    const QList<HttpHeader> &fields() const { return m_fields; }
    bool isEmpty() const { return m_fields.isEmpty(); }
    qsizetype size() const { return m_fields.size(); }
    auto begin() const { return m_fields.begin(); }
    auto end() const { return m_fields.end(); }

    bool operator==(const HttpHeaders &) const = default;

private:
    QList<HttpHeader> m_fields;
};

bool headerNamesEqual(const QByteArray &a, const QByteArray &b);

// One field line of a response head as it arrives ("Name: value" and its line
// break): name and value with the blanks around them trimmed; none when no
// name comes before a colon.
std::optional<HttpHeader> parseHeaderField(QByteArrayView line);

} // namespace quill
