#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QUrl>

#include "platform/enums/EnumTable.h"

#include <expected>
#include <functional>
#include <optional>

namespace quill::json {

// Why a JSON value did not decode. Names the key (as a dotted path such as
// "managed_inference.routes[2].alias") and what was wrong with it, never the
// value itself: documents and server bodies may carry secrets or user text.
struct DecodeError {
    QString path;
    QString reason; // "missing", "null", "wrong type", "not a whole number", "bad date", "bad url", ...

    QString message() const; // "<path>: <reason>"
    bool operator==(const DecodeError &) const = default;
};

template<class T>
using Decoded = std::expected<T, DecodeError>;

// Parses bytes that must hold one JSON object (or array). Syntax errors are
// reported at the document's root, without quoting the text.
Decoded<QJsonObject> parseObject(const QByteArray &bytes);
Decoded<QJsonArray> parseArray(const QByteArray &bytes);

// Compact UTF-8 text of an object or array (no indentation).
QByteArray encode(const QJsonObject &object);
QByteArray encode(const QJsonArray &array);

// One JSON value of any kind on its own (a bare string, a number, null...):
// its compact text, and the value that bytes holding exactly one hold.
QByteArray encodeValue(const QJsonValue &value);
Decoded<QJsonValue> parseValue(const QByteArray &bytes);

// Whether a failure inside a string map names the entry's key. Entry keys
// that are typed input (the exact tables of the language packs) are hidden:
// the failure names the map alone.
enum class EntryKeys { named, hidden };

// An object whose every value is a string (display names, variant tables,
// policies, pack titles). A value of another type fails the whole map.
Decoded<QMap<QString, QString>> decodeStringMap(const QJsonObject &object, const QString &path = {},
                                                EntryKeys entryKeys = EntryKeys::named);
QJsonObject encodeStringMap(const QMap<QString, QString> &map);

// ISO 8601 internet date-time with whole seconds. Written in UTC with "Z";
// read with "Z" or a numeric offset (+08:00). Fractions, missing zones and
// any other form are rejected, and so is a date whose UTC form falls outside
// the years 1 to 9999: it could not be written back in a form that reads.
std::optional<QDateTime> parseInternetDate(const QString &text);
QString formatInternetDate(const QDateTime &date);

// A JSON number that is a whole number within signed 64 bits.
std::optional<qint64> wholeNumber(const QJsonValue &value);

// Strict reader over one JSON object. The first failure is kept and every
// later accessor returns a default value, so a record decodes with straight
// line code and checks `error()` once at the end:
//
//   ObjectReader r(object);
//   Policy p{r.string("status"), r.integer("minimum_build"), ...};
//   if (auto e = r.error()) return std::unexpected(*e);
//
// Required keys fail when missing, null or of the wrong type. Optional keys
// (opt*) give nullopt when missing or null and fail only on a wrong type.
// Unknown keys are ignored.
class ObjectReader {
public:
    explicit ObjectReader(QJsonObject object, QString path = {});

    bool ok() const { return !m_error.has_value(); }
    const std::optional<DecodeError> &error() const { return m_error; }
    // Records a failure of this reader's own making (for example a value
    // outside an enumeration); only the first failure is kept.
    void fail(const QString &key, const QString &reason);
    const QJsonObject &object() const { return m_object; }
    // The decoded value, or this reader's first failure.
    template<class T>
    Decoded<T> finish(T value) const
    {
        if (m_error)
            return std::unexpected(*m_error);
        return value;
    }
    QString pathOf(const QString &key) const;
    bool has(const QString &key) const; // present and not null

    QString string(const QString &key);
    qint64 integer(const QString &key);
    double real(const QString &key);
    bool boolean(const QString &key);
    QJsonObject object(const QString &key);
    QJsonArray array(const QString &key);
    QDateTime date(const QString &key);
    QUrl url(const QString &key); // must parse as a URL (absolute or not)
    QStringList stringList(const QString &key);

    std::optional<QString> optString(const QString &key);
    std::optional<qint64> optInteger(const QString &key);
    std::optional<double> optReal(const QString &key);
    std::optional<bool> optBoolean(const QString &key);
    std::optional<QJsonObject> optObject(const QString &key);
    std::optional<QJsonArray> optArray(const QString &key);
    std::optional<QDateTime> optDate(const QString &key);
    std::optional<QUrl> optUrl(const QString &key);
    std::optional<QStringList> optStringList(const QString &key);
    QMap<QString, QString> stringMap(const QString &key, EntryKeys entryKeys = EntryKeys::named);
    std::optional<QMap<QString, QString>> optStringMap(const QString &key, EntryKeys entryKeys = EntryKeys::named);

    // A text member holding the raw value of an enumeration case; any other
    // text fails with "unknown value".
    template<RawValueEnum E>
    E enumValue(const QString &key)
    {
        const QString raw = string(key);
        return ok() ? decodeEnum<E>(key, raw).value_or(E{}) : E{};
    }
    template<RawValueEnum E>
    std::optional<E> optEnumValue(const QString &key)
    {
        const std::optional<QString> raw = optString(key);
        return ok() && raw ? decodeEnum<E>(key, *raw) : std::nullopt;
    }

    // A nested record decoded by `decode` (which receives a reader whose path
    // continues this one's). A nested failure becomes this reader's failure.
    template<class T>
    T record(const QString &key, const std::function<Decoded<T>(const QJsonObject &, const QString &)> &decode);
    template<class T>
    std::optional<T> optRecord(const QString &key,
                               const std::function<Decoded<T>(const QJsonObject &, const QString &)> &decode);
    // Every element of an array decoded by `decode`; one bad element fails all.
    template<class T>
    QList<T> recordList(const QString &key,
                        const std::function<Decoded<T>(const QJsonObject &, const QString &)> &decode);
    template<class T>
    std::optional<QList<T>> optRecordList(const QString &key,
                                          const std::function<Decoded<T>(const QJsonObject &, const QString &)> &decode);

private:
    template<RawValueEnum E>
    std::optional<E> decodeEnum(const QString &key, const QString &raw)
    {
        std::optional<E> value = fromRawValue<E>(raw);
        if (!value)
            fail(key, QStringLiteral("unknown value"));
        return value;
    }
    std::optional<QJsonValue> required(const QString &key);
    std::optional<QJsonValue> optional(const QString &key);
    template<class T>
    std::optional<QList<T>> decodeList(const QString &key, const QJsonArray &array,
                                       const std::function<Decoded<T>(const QJsonObject &, const QString &)> &decode);

    QJsonObject m_object;
    QString m_path;
    std::optional<DecodeError> m_error;
};

// Decodes every element of a top-level array with `decode`; one bad element
// fails the whole list.
template<class T>
Decoded<QList<T>> decodeList(const QJsonArray &array,
                             const std::function<Decoded<T>(const QJsonObject &, const QString &)> &decode,
                             const QString &path = {});

// Writing: absent optional members are left out, never written as null.
inline void insertOptional(QJsonObject &object, const QString &key, const std::optional<QString> &value)
{
    if (value)
        object.insert(key, *value);
}
inline void insertOptional(QJsonObject &object, const QString &key, const std::optional<qint64> &value)
{
    if (value)
        object.insert(key, *value);
}
inline void insertOptional(QJsonObject &object, const QString &key, const std::optional<double> &value)
{
    if (value)
        object.insert(key, *value);
}
inline void insertOptional(QJsonObject &object, const QString &key, const std::optional<bool> &value)
{
    if (value)
        object.insert(key, *value);
}
inline void insertOptional(QJsonObject &object, const QString &key, const std::optional<QJsonValue> &value)
{
    if (value)
        object.insert(key, *value);
}
inline void insertOptional(QJsonObject &object, const QString &key, const std::optional<QDateTime> &value)
{
    if (value)
        object.insert(key, formatInternetDate(*value));
}

// ---- template definitions ----

template<class T>
T ObjectReader::record(const QString &key,
                       const std::function<Decoded<T>(const QJsonObject &, const QString &)> &decode)
{
    const QJsonObject nested = object(key);
    if (!ok())
        return T{};
    Decoded<T> value = decode(nested, pathOf(key));
    if (!value) {
        if (!m_error)
            m_error = value.error();
        return T{};
    }
    return std::move(*value);
}

template<class T>
std::optional<T> ObjectReader::optRecord(const QString &key,
                                         const std::function<Decoded<T>(const QJsonObject &, const QString &)> &decode)
{
    const std::optional<QJsonObject> nested = optObject(key);
    if (!ok() || !nested)
        return std::nullopt;
    Decoded<T> value = decode(*nested, pathOf(key));
    if (!value) {
        if (!m_error)
            m_error = value.error();
        return std::nullopt;
    }
    return std::move(*value);
}

template<class T>
std::optional<QList<T>> ObjectReader::decodeList(const QString &key, const QJsonArray &array,
                                                 const std::function<Decoded<T>(const QJsonObject &, const QString &)> &decode)
{
    Decoded<QList<T>> list = json::decodeList<T>(array, decode, pathOf(key));
    if (!list) {
        if (!m_error)
            m_error = list.error();
        return std::nullopt;
    }
    return std::move(*list);
}

template<class T>
QList<T> ObjectReader::recordList(const QString &key,
                                  const std::function<Decoded<T>(const QJsonObject &, const QString &)> &decode)
{
    const QJsonArray array = this->array(key);
    if (!ok())
        return {};
    return decodeList<T>(key, array, decode).value_or(QList<T>{});
}

template<class T>
std::optional<QList<T>> ObjectReader::optRecordList(
    const QString &key, const std::function<Decoded<T>(const QJsonObject &, const QString &)> &decode)
{
    const std::optional<QJsonArray> array = optArray(key);
    if (!ok() || !array)
        return std::nullopt;
    return decodeList<T>(key, *array, decode);
}

template<class T>
Decoded<QList<T>> decodeList(const QJsonArray &array,
                             const std::function<Decoded<T>(const QJsonObject &, const QString &)> &decode,
                             const QString &path)
{
    QList<T> out;
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QString itemPath = path + u'[' + QString::number(i) + u']';
        const QJsonValue item = array.at(i);
        if (!item.isObject())
            return std::unexpected(DecodeError{itemPath, QStringLiteral("wrong type")});
        Decoded<T> value = decode(item.toObject(), itemPath);
        if (!value)
            return std::unexpected(value.error());
        out.append(std::move(*value));
    }
    return out;
}

} // namespace quill::json

namespace quill {

// A value that the JSON writer cannot write (a number that is not finite);
// names the key, never the value.
struct JsonEncodeError {
    QString path;
    bool operator==(const JsonEncodeError &) const = default;
};

} // namespace quill
