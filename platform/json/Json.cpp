/*
 * Turns JSON bytes into checked values and back, reporting failures as a path and a reason. Bytes
 * pass through parseDocument(), which bounds their size and checks the kind of root; the resulting
 * object is then read key by key through an ObjectReader. Each of its typed accessors first
 * fetches the value with required() or optional(), then runs one of the as... conversions, which
 * record a failure on the reader through fail(). The first failure sticks and makes later reads
 * yield defaults, so a caller must check ok(), error() or finish() before using what it read.
 */
#include "Json.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QMetaType>
#include <QVariant>

#include <cmath>

namespace quill::json {

namespace {

// Outside documents are bounded before parsing; nothing this system reads
// legitimately comes close.
constexpr qsizetype kMaximumDocumentBytes = 16 * 1024 * 1024;

constexpr QLatin1StringView kMissing("missing");
constexpr QLatin1StringView kNull("null");
constexpr QLatin1StringView kWrongType("wrong type");
constexpr QLatin1StringView kNotWhole("not a whole number");
constexpr QLatin1StringView kBadDate("bad date");
constexpr QLatin1StringView kBadUrl("bad url");

// The parser's own message names the fault and the offset only, never the
// text around it.
template<class T>
Decoded<T> parseDocument(const QByteArray &bytes)
{
    // The limit itself still passes: 16777216 bytes are parsed, one more is refused before the
    // parser allocates anything.
    if (bytes.size() > kMaximumDocumentBytes)
        return std::unexpected(DecodeError{QString(), QStringLiteral("too large")});
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return std::unexpected(DecodeError{
            QString(), QStringLiteral("invalid JSON (%1 at offset %2)").arg(parseError.errorString()).arg(parseError.offset)});
    // The branch is picked at compile time, as each returns a different type. Valid JSON with the
    // other kind of root falls through to the wrong type error below.
    if constexpr (std::is_same_v<T, QJsonObject>) {
        if (document.isObject())
            return document.object();
    } else if (document.isArray()) {
        return document.array();
    }
    return std::unexpected(DecodeError{QString(), kWrongType});
}

// Exactly `count` ASCII digits starting at `from`; -1 when any is not one.
int digits(QStringView text, qsizetype from, qsizetype count)
{
    // Callers check the text's length first, since the index is not checked here. They ask for at
    // most four digits, so the sum cannot overflow: "2024" builds up as 2, 20, 202, 2024.
    // Comparing with ASCII codes keeps out the digits of other scripts.
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

QString DecodeError::message() const
{
    // An empty path stands for the document's root, where there is no key to name.
    return path.isEmpty() ? reason : path + QStringLiteral(": ") + reason;
}

Decoded<QJsonObject> parseObject(const QByteArray &bytes)
{
    return parseDocument<QJsonObject>(bytes);
}

Decoded<QJsonArray> parseArray(const QByteArray &bytes)
{
    return parseDocument<QJsonArray>(bytes);
}

QByteArray encodeValue(const QJsonValue &value)
{
    // The writer only writes arrays and objects: write a one-element array
    // and keep what lies between the brackets.
    const QByteArray array = encode(QJsonArray{value});
    // For 1.5 the array text is "[1.5]", five bytes long, and the three from index 1 are "1.5".
    return array.mid(1, array.size() - 2);
}

Decoded<QJsonValue> parseValue(const QByteArray &bytes)
{
    if (bytes.size() > kMaximumDocumentBytes)
        return std::unexpected(DecodeError{QString(), QStringLiteral("too large")});
    // The brackets let the array parser read a bare value. Empty input becomes "[]" and "1,2"
    // becomes "[1,2]", both of which parse and are then turned away by the count below; "1],[2" is
    // already a syntax error.
    const Decoded<QJsonArray> array = parseArray('[' + bytes + ']');
    if (!array)
        return std::unexpected(array.error());
    if (array->size() != 1)
        return std::unexpected(DecodeError{QString(), QStringLiteral("not one value")});
    return array->at(0);
}

Decoded<QMap<QString, QString>> decodeStringMap(const QJsonObject &object, const QString &path, EntryKeys entryKeys)
{
    ObjectReader r(object, path);
    QMap<QString, QString> map;
    for (auto it = object.begin(); it != object.end() && r.ok(); ++it) {
        // This check comes before r.string(), whose failure would put the entry's key in the path.
        // A null entry is therefore "wrong type" when keys are hidden, but "null" under its own
        // key when they are named.
        if (entryKeys == EntryKeys::hidden && !it.value().isString())
            return std::unexpected(DecodeError{path, kWrongType});
        map.insert(it.key(), r.string(it.key()));
    }
    // After a failure the map may hold an empty string for the bad entry; finish() then returns
    // the error and the map is dropped.
    return r.finish(std::move(map));
}

QJsonObject encodeStringMap(const QMap<QString, QString> &map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

QByteArray encode(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray encode(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// "yyyy-MM-ddTHH:mm:ss" followed by "Z" or "+hh:mm" / "-hh:mm", nothing else.
std::optional<QDateTime> parseInternetDate(const QString &text)
{
    const QStringView t(text);
    // The date and time take 19 characters, "Z" makes 20 and "+hh:mm" makes 25. This check must
    // stay first, because the fixed indexes below rely on it.
    if (t.size() != 20 && t.size() != 25)
        return std::nullopt;
    if (t[4] != u'-' || t[7] != u'-' || t[10] != u'T' || t[13] != u':' || t[16] != u':')
        return std::nullopt;
    const int year = digits(t, 0, 4), month = digits(t, 5, 2), day = digits(t, 8, 2);
    const int hour = digits(t, 11, 2), minute = digits(t, 14, 2), second = digits(t, 17, 2);
    // A failed digits() gives -1, caught here for every field. The year must also be at least 1,
    // so "0000" is refused.
    if (year < 1 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    // The calendar checks are left to Qt: 30 February gives an invalid date, and hour 24 or second
    // 60 an invalid time.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    int offsetSeconds = 0;
    if (t.size() == 20) {
        if (t[19] != u'Z')
            return std::nullopt;
    } else {
        const char16_t sign = t[19].unicode();
        if ((sign != u'+' && sign != u'-') || t[22] != u':')
            return std::nullopt;
        const int offsetHours = digits(t, 20, 2), offsetMinutes = digits(t, 23, 2);
        if (offsetHours < 0 || offsetHours > 23 || offsetMinutes < 0 || offsetMinutes > 59)
            return std::nullopt;
        // East of UTC is positive: "+08:00" gives 28800 and "-05:30" gives -19800.
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (sign == u'-' ? -1 : 1);
    }
    // Local wall time minus its offset is the instant in UTC. Written back it
    // is that instant in UTC, which must still be a year of four digits.
    const QDateTime utc = QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
    // With +08:00, 2024-03-01T02:00:00 becomes 2024-02-29T18:00:00 in UTC. The same shift can
    // leave the range: 0001-01-01T00:00:00+08:00 falls before year 1, and
    // 9999-12-31T23:00:00-05:00 falls in year 10000.
    const int utcYear = utc.date().year();
    if (utcYear < 1 || utcYear > 9999)
        return std::nullopt;
    return utc;
}

QString formatInternetDate(const QDateTime &date)
{
    // An invalid date gives an empty string, which parseInternetDate() would not read back.
    if (!date.isValid())
        return {};
    const QDateTime utc = date.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    // Zero padding keeps the fixed width that the parser indexes into, so year 7 is written
    // "0007". Milliseconds are dropped, not rounded.
    return QStringLiteral("%1-%2-%3T%4:%5:%6Z")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'));
}

// Qt keeps a parsed number as a 64-bit integer when its literal is an integer
// that fits, or a whole value that fits exactly; anything else (1.5, 1e300,
// 2^63) stays a double. Integers are taken as stored, without a detour
// through double that would round values above 2^53; a double (parsed or
// built in code) counts only when it is whole and within range.
std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    if (value.toVariant().typeId() == QMetaType::LongLong)
        return value.toInteger();
    const double d = value.toDouble();
    constexpr double twoTo63 = 9223372036854775808.0;
    // The bounds differ because -2^63 fits in qint64 and 2^63 does not. A value such as 1e300 is
    // finite and whole, so the range test alone stops it; casting it would be undefined behaviour.
    if (!std::isfinite(d) || std::trunc(d) != d || d < -twoTo63 || d >= twoTo63)
        return std::nullopt;
    return static_cast<qint64>(d);
}

// ---- ObjectReader ----

ObjectReader::ObjectReader(QJsonObject object, QString path) : m_object(std::move(object)), m_path(std::move(path)) {}

void ObjectReader::fail(const QString &key, const QString &reason)
{
    // Later failures are ignored, so the error names the first problem met in reading order.
    if (!m_error)
        m_error = DecodeError{pathOf(key), reason};
}

QString ObjectReader::pathOf(const QString &key) const
{
    // Path "policy" and key "status" give "policy.status". An empty key names the object being
    // read, and a reader at the root adds no prefix.
    if (m_path.isEmpty())
        return key;
    if (key.isEmpty())
        return m_path;
    return m_path + u'.' + key;
}

bool ObjectReader::has(const QString &key) const
{
    // Looks at the object alone and neither records a failure nor depends on an earlier one.
    const QJsonValue value = m_object.value(key);
    return !value.isUndefined() && !value.isNull();
}

std::optional<QJsonValue> ObjectReader::required(const QString &key)
{
    // After a failure nothing is looked up, which keeps the accessors quiet until the caller
    // checks.
    if (!ok())
        return std::nullopt;
    const QJsonValue value = m_object.value(key);
    // QJsonObject gives an undefined value for an absent key, distinct from a stored null, so the
    // two get separate reasons.
    if (value.isUndefined()) {
        fail(key, kMissing);
        return std::nullopt;
    }
    if (value.isNull()) {
        fail(key, kNull);
        return std::nullopt;
    }
    return value;
}

std::optional<QJsonValue> ObjectReader::optional(const QString &key)
{
    if (!ok())
        return std::nullopt;
    const QJsonValue value = m_object.value(key);
    // Absent and null count the same here and are no failure.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value;
}

namespace {

// One conversion per type, shared by the required and optional accessors.
// Each returns nullopt after recording the failure on the reader.

std::optional<QString> asString(ObjectReader &r, const QString &key, const QJsonValue &v)
{
    if (!v.isString()) {
        r.fail(key, kWrongType);
        return std::nullopt;
    }
    return v.toString();
}

std::optional<qint64> asInteger(ObjectReader &r, const QString &key, const QJsonValue &v)
{
    // A text such as "3" is a wrong type, while the number 3.5 is the right type but fails as not
    // whole.
    if (!v.isDouble()) {
        r.fail(key, kWrongType);
        return std::nullopt;
    }
    std::optional<qint64> n = wholeNumber(v);
    if (!n)
        r.fail(key, kNotWhole);
    return n;
}

std::optional<double> asReal(ObjectReader &r, const QString &key, const QJsonValue &v)
{
    if (!v.isDouble()) {
        r.fail(key, kWrongType);
        return std::nullopt;
    }
    // Integers are accepted too: 3 reads as 3.0, and those beyond 2^53 may be rounded.
    return v.toDouble();
}

std::optional<bool> asBoolean(ObjectReader &r, const QString &key, const QJsonValue &v)
{
    if (!v.isBool()) {
        r.fail(key, kWrongType);
        return std::nullopt;
    }
    return v.toBool();
}

std::optional<QJsonObject> asObject(ObjectReader &r, const QString &key, const QJsonValue &v)
{
    if (!v.isObject()) {
        r.fail(key, kWrongType);
        return std::nullopt;
    }
    return v.toObject();
}

std::optional<QJsonArray> asArray(ObjectReader &r, const QString &key, const QJsonValue &v)
{
    if (!v.isArray()) {
        r.fail(key, kWrongType);
        return std::nullopt;
    }
    return v.toArray();
}

std::optional<QDateTime> asDate(ObjectReader &r, const QString &key, const QJsonValue &v)
{
    const std::optional<QString> text = asString(r, key, v);
    // asString() has already recorded the wrong type, so there is nothing to add.
    if (!text)
        return std::nullopt;
    std::optional<QDateTime> date = parseInternetDate(*text);
    if (!date)
        r.fail(key, kBadDate);
    return date;
}

std::optional<QUrl> asUrl(ObjectReader &r, const QString &key, const QJsonValue &v)
{
    const std::optional<QString> text = asString(r, key, v);
    if (!text)
        return std::nullopt;
    // Strict mode rejects malformed text that the default tolerant mode would try to repair. A
    // relative URL passes.
    QUrl url(*text, QUrl::StrictMode);
    if (text->isEmpty() || !url.isValid()) {
        r.fail(key, kBadUrl);
        return std::nullopt;
    }
    return url;
}

std::optional<QStringList> asStringList(ObjectReader &r, const QString &key, const QJsonValue &v)
{
    const std::optional<QJsonArray> array = asArray(r, key, v);
    if (!array)
        return std::nullopt;
    QStringList list;
    list.reserve(array->size());
    for (qsizetype i = 0; i < array->size(); ++i) {
        const QJsonValue item = array->at(i);
        if (!item.isString()) {
            // The index becomes part of the key, so fail() still puts the reader's path in front:
            // path "pack", key "names" and a bad second item give "pack.names[1]".
            r.fail(key + u'[' + QString::number(i) + u']', kWrongType);
            return std::nullopt;
        }
        list.append(item.toString());
    }
    return list;
}

} // namespace

namespace {

// Unwraps to a plain T, taken from the converter's return type. The `*v` inside decltype is not
// evaluated, so an empty `v` does no harm there.
template<class Convert>
auto requiredValue(ObjectReader &r, const QString &key, const std::optional<QJsonValue> &v, Convert convert)
{
    using T = typename decltype(convert(r, key, *v))::value_type;
    // Both ways to the default, no value and a failed conversion, follow a failure already on the
    // reader.
    return v ? convert(r, key, *v).value_or(T{}) : T{};
}

// An absent key and a failed conversion both give nullopt here; only the reader's error tells them
// apart.
template<class Convert>
auto optionalValue(ObjectReader &r, const QString &key, const std::optional<QJsonValue> &v, Convert convert)
{
    return v ? convert(r, key, *v) : std::nullopt;
}

} // namespace

// A default returned after a failure looks like real data: 0, false or an empty string may also
// have been in the document. The reader's state has to be checked before such a result is trusted.
QString ObjectReader::string(const QString &key) { return requiredValue(*this, key, required(key), asString); }
qint64 ObjectReader::integer(const QString &key) { return requiredValue(*this, key, required(key), asInteger); }
double ObjectReader::real(const QString &key) { return requiredValue(*this, key, required(key), asReal); }
bool ObjectReader::boolean(const QString &key) { return requiredValue(*this, key, required(key), asBoolean); }
QJsonObject ObjectReader::object(const QString &key) { return requiredValue(*this, key, required(key), asObject); }
QJsonArray ObjectReader::array(const QString &key) { return requiredValue(*this, key, required(key), asArray); }
QDateTime ObjectReader::date(const QString &key) { return requiredValue(*this, key, required(key), asDate); }
QUrl ObjectReader::url(const QString &key) { return requiredValue(*this, key, required(key), asUrl); }
QStringList ObjectReader::stringList(const QString &key)
{
    return requiredValue(*this, key, required(key), asStringList);
}

// For these accessors an empty result is normal for a missing or null key, and later reads go on.
// A value of the wrong type stops the reader just as a required key does.
std::optional<QString> ObjectReader::optString(const QString &key)
{
    return optionalValue(*this, key, optional(key), asString);
}
std::optional<qint64> ObjectReader::optInteger(const QString &key)
{
    return optionalValue(*this, key, optional(key), asInteger);
}
std::optional<double> ObjectReader::optReal(const QString &key)
{
    return optionalValue(*this, key, optional(key), asReal);
}
std::optional<bool> ObjectReader::optBoolean(const QString &key)
{
    return optionalValue(*this, key, optional(key), asBoolean);
}
std::optional<QJsonObject> ObjectReader::optObject(const QString &key)
{
    return optionalValue(*this, key, optional(key), asObject);
}
std::optional<QJsonArray> ObjectReader::optArray(const QString &key)
{
    return optionalValue(*this, key, optional(key), asArray);
}
std::optional<QDateTime> ObjectReader::optDate(const QString &key)
{
    return optionalValue(*this, key, optional(key), asDate);
}
std::optional<QUrl> ObjectReader::optUrl(const QString &key)
{
    return optionalValue(*this, key, optional(key), asUrl);
}
std::optional<QStringList> ObjectReader::optStringList(const QString &key)
{
    return optionalValue(*this, key, optional(key), asStringList);
}

QMap<QString, QString> ObjectReader::stringMap(const QString &key, EntryKeys entryKeys)
{
    // record() checks that the key holds an object and passes its full path along.
    // decodeStringMap() reads it with a reader of its own, whose failure record() then copies into
    // this one.
    return record<QMap<QString, QString>>(key, [entryKeys](const QJsonObject &object, const QString &path) {
        return decodeStringMap(object, path, entryKeys);
    });
}

std::optional<QMap<QString, QString>> ObjectReader::optStringMap(const QString &key, EntryKeys entryKeys)
{
    // A missing or null key gives nullopt without running the lambda, whereas an empty object
    // gives an empty map.
    return optRecord<QMap<QString, QString>>(key, [entryKeys](const QJsonObject &object, const QString &path) {
        return decodeStringMap(object, path, entryKeys);
    });
}

} // namespace quill::json
