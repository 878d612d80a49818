/*
 * Exercises the JSON layer from raw bytes to typed values and back, mostly through tables of input
 * and expected outcome. Text is parsed into a Qt object, an `ObjectReader` pulls typed members out
 * of it, and the reader's stored error is inspected once the reads are done. That stored error is
 * the shared state the tests lean on: the first failure stays and later reads give defaults, so
 * most cases build a fresh reader. Small record decoders show how error paths grow through nested
 * objects and lists. The remaining tests cover number and date limits, document size, single
 * values, string maps, ordered output and enum tables.
 */
#include "platform/json/Json.h"
#include "platform/json/OrderedObjectWriter.h"

#include <QTimeZone>

#include <cmath>

#include <gtest/gtest.h>

namespace quill::json {
namespace {

// Parses test input and returns an empty object when that fails. The failed expectation is
// non-fatal, so the calling test carries on and may report further failures that stem from the
// same bad literal.
QJsonObject object(const char *text)
{
    auto parsed = parseObject(QByteArray(text));
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(QJsonObject{});
}

// Reads `key` with every required accessor in turn and returns the error.
std::optional<DecodeError> readRequired(const QJsonObject &o, const QString &accessor, const QString &key)
{
    // The `root` prefix is what lets callers expect paths such as `root.k`. The values returned
    // below are dropped on purpose, since a required read reports its failure through the reader
    // and not through its result.
    ObjectReader r(o, QStringLiteral("root"));
    if (accessor == u"string") r.string(key);
    else if (accessor == u"integer") r.integer(key);
    else if (accessor == u"real") r.real(key);
    else if (accessor == u"boolean") r.boolean(key);
    else if (accessor == u"object") r.object(key);
    else if (accessor == u"array") r.array(key);
    else if (accessor == u"date") r.date(key);
    else if (accessor == u"url") r.url(key);
    else if (accessor == u"stringList") r.stringList(key);
    else ADD_FAILURE() << accessor.toStdString();
    // An accessor name that matches no branch has already been recorded as a test failure, so a
    // typo in the table can't pass as a read without error.
    return r.error();
}

// Returns both presence and error because an absent key and a failed read give the same empty
// optional. {false, no error} means absent or null, and {false, error} means a value that could
// not be used.
std::pair<bool, std::optional<DecodeError>> readOptional(const QJsonObject &o, const QString &accessor,
                                                         const QString &key)
{
    ObjectReader r(o);
    bool present = false;
    if (accessor == u"string") present = r.optString(key).has_value();
    else if (accessor == u"integer") present = r.optInteger(key).has_value();
    else if (accessor == u"real") present = r.optReal(key).has_value();
    else if (accessor == u"boolean") present = r.optBoolean(key).has_value();
    else if (accessor == u"object") present = r.optObject(key).has_value();
    else if (accessor == u"array") present = r.optArray(key).has_value();
    else if (accessor == u"date") present = r.optDate(key).has_value();
    else if (accessor == u"url") present = r.optUrl(key).has_value();
    else if (accessor == u"stringList") present = r.optStringList(key).has_value();
    else ADD_FAILURE() << accessor.toStdString();
    return {present, r.error()};
}

// Each accessor with a good value, a value of another type and a value of
// the right JSON type that still does not decode. The bad values carry a
// marker that must never reach the error text.
struct AccessorCase {
    // Selects the branch in `readRequired` and `readOptional`, so it has to match one of their
    // strings exactly.
    const char *accessor;
    const char *good;
    // Must differ in JSON type from what the accessor takes. Dates and URLs are themselves JSON
    // strings, so their rows use the number 7, while the string row uses an array.
    const char *wrongType;
    const char *badValue; // nullptr when the JSON type alone decides
    // Compared only when `badValue` is set, so the two are null together.
    const char *badReason;
};

// In the `stringList` row the bad array fails at its second element, 7, so one unsuitable element
// is enough to reject the whole list.
const AccessorCase kAccessors[] = {
    {"string", R"("text")", R"(["SECRET"])", nullptr, nullptr},
    {"integer", "42", R"("SECRET")", "1.5", "not a whole number"},
    {"real", "1.5", R"("SECRET")", nullptr, nullptr},
    {"boolean", "true", R"("SECRET")", nullptr, nullptr},
    {"object", R"({"a":1})", R"("SECRET")", nullptr, nullptr},
    {"array", "[1]", R"("SECRET")", nullptr, nullptr},
    {"date", R"("2026-03-01T08:30:00Z")", "7", R"("SECRET-2026")", "bad date"},
    {"url", R"("https://example.com/x")", "7", R"("http://SECRET host")", "bad url"},
    {"stringList", R"(["a","b"])", R"("SECRET")", R"(["a",7,"SECRET"])", "wrong type"},
};

// Wraps a JSON fragment as member `k`, so `42` becomes `{"unknown":{"x":1},"k":42}`. The extra
// member means the successful reads also prove that unknown keys are tolerated. The pointer from
// `constData()` stays valid because the temporary byte array lives until `object` returns.
QJsonObject withValue(const char *json)
{
    return object((QByteArray(R"({"unknown":{"x":1},"k":)") + json + "}").constData());
}

TEST(JsonReaderTest, RequiredKeysFailWhenMissingNullOrWrongAndNeverQuoteTheValue)
{
    for (const AccessorCase &c : kAccessors) {
        SCOPED_TRACE(c.accessor);
        const QString accessor = QString::fromLatin1(c.accessor);
        EXPECT_EQ(readRequired(withValue(c.good), accessor, "k"), std::nullopt);
        EXPECT_EQ(readRequired(object("{}"), accessor, "k"), (DecodeError{"root.k", "missing"}));
        // An explicit null is told apart from a missing key by its reason, though both fail a
        // required read.
        EXPECT_EQ(readRequired(withValue("null"), accessor, "k"), (DecodeError{"root.k", "null"}));

        const auto wrong = readRequired(withValue(c.wrongType), accessor, "k");
        // Guards the dereferences below. A fatal assertion leaves the whole test, so the accessors
        // after the failing one are not tried in that run.
        ASSERT_TRUE(wrong.has_value());
        EXPECT_EQ(wrong->reason, "wrong type");
        EXPECT_FALSE(wrong->message().contains("SECRET"));
        if (c.badValue) {
            const auto bad = readRequired(withValue(c.badValue), accessor, "k");
            ASSERT_TRUE(bad.has_value());
            EXPECT_EQ(bad->reason, QString::fromLatin1(c.badReason));
            // Only the start of the path is checked, which leaves room for an accessor to point
            // deeper than the key, for example at one element of a list.
            EXPECT_TRUE(bad->path.startsWith("root.k")) << bad->path.toStdString();
            EXPECT_FALSE(bad->message().contains("SECRET"));
        }
    }
}

TEST(JsonReaderTest, OptionalKeysAreAbsentWhenMissingOrNullAndFailOnlyOnWrongValues)
{
    for (const AccessorCase &c : kAccessors) {
        SCOPED_TRACE(c.accessor);
        const QString accessor = QString::fromLatin1(c.accessor);
        // The pair is compared as a whole, so a value that was read but also left an error would
        // fail here.
        EXPECT_EQ(readOptional(withValue(c.good), accessor, "k"), std::make_pair(true, std::optional<DecodeError>{}));
        EXPECT_EQ(readOptional(object("{}"), accessor, "k"), std::make_pair(false, std::optional<DecodeError>{}));
        EXPECT_EQ(readOptional(withValue("null"), accessor, "k"), std::make_pair(false, std::optional<DecodeError>{}));
        const auto wrong = readOptional(withValue(c.wrongType), accessor, "k");
        // A wrong type must not look like an absent key: the optional is empty in both cases, and
        // only the error separates them.
        EXPECT_FALSE(wrong.first);
        ASSERT_TRUE(wrong.second.has_value());
        EXPECT_EQ(wrong.second->reason, "wrong type");
    }
}

TEST(JsonReaderTest, KeepsTheFirstFailureAndDefaultsLaterReads)
{
    // Reading `a` as an integer sets the error to `a: wrong type`. The missing string, the good
    // `c` and the explicit `fail` that follow leave it untouched. This is what allows a decoder to
    // read all its members in a row and check for an error once at the end.
    ObjectReader r(object(R"({"a":"x","b":"y","c":3})"));
    EXPECT_EQ(r.integer("a"), 0);
    EXPECT_EQ(r.string("missing"), QString());
    EXPECT_EQ(r.integer("c"), 0); // good, but the record already failed
    r.fail("b", "not an enumeration case");
    EXPECT_EQ(r.error(), (DecodeError{"a", "wrong type"}));
    EXPECT_EQ(r.error()->message(), "a: wrong type");
}

TEST(JsonReaderTest, ReadsValuesOfTheRightType)
{
    // The date carries an offset: 16:30 at +08:00 is 08:30 UTC, the instant expected below.
    ObjectReader r(object(R"({"s":"é","i":-7,"d":2.5,"b":false,"l":["x","y"],"u":"https://h/p?q=1","t":"2026-03-01T16:30:00+08:00"})"));
    EXPECT_EQ(r.string("s"), QStringLiteral("é"));
    EXPECT_EQ(r.integer("i"), -7);
    EXPECT_EQ(r.real("d"), 2.5);
    EXPECT_EQ(r.real("i"), -7.0); // a whole number is also a real
    EXPECT_FALSE(r.boolean("b"));
    EXPECT_EQ(r.stringList("l"), QStringList({"x", "y"}));
    EXPECT_EQ(r.url("u"), QUrl("https://h/p?q=1"));
    EXPECT_EQ(r.date("t"), QDateTime(QDate(2026, 3, 1), QTime(8, 30), QTimeZone::utc()));
    EXPECT_TRUE(r.has("s"));
    EXPECT_TRUE(r.ok());
}

TEST(JsonNumberTest, IntegersMustBeWholeAndWithinSixtyFourBits)
{
    // Literals go through the parser here, because how a number is written (`1.0`, `1E2`) and
    // whether its digits survive parsing both matter. The accepted range ends exactly at the
    // `qint64` limits, so 9223372036854775807 passes and the next integer does not.
    const struct {
        const char *literal;
        std::optional<qint64> expected;
    } cases[] = {
        {"0", 0},
        {"-0", 0},
        {"42", 42},
        {"1.0", 1}, // whole, written as a real
        {"1E2", 100},
        {"9007199254740993", 9007199254740993LL}, // above 2^53: kept exactly, not through a double
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775808", std::nullopt},
        {"1.5", std::nullopt},
        {"-0.25", std::nullopt},
        {"1e300", std::nullopt},
        {"-1e19", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.literal);
        const QJsonObject o = object((QByteArray(R"({"n":)") + c.literal + "}").constData());
        EXPECT_EQ(wholeNumber(o.value("n")), c.expected);
        // The same literal is read a second time through the reader, so that both entry points
        // agree. A rejected number must also mark the reader as failed, otherwise it would pass
        // for an absent one.
        ObjectReader r(o);
        const std::optional<qint64> read = r.optInteger("n");
        EXPECT_EQ(read, c.expected);
        EXPECT_EQ(r.ok(), c.expected.has_value());
    }
    // Values built in code rather than parsed.
    EXPECT_EQ(wholeNumber(QJsonValue(3.0)), 3);
    // -2^63 is exactly representable as a double and is also the smallest `qint64`, so the lower
    // bound is inclusive.
    EXPECT_EQ(wholeNumber(QJsonValue(-9223372036854775808.0)), std::numeric_limits<qint64>::min());
    // 2^63 is one above the largest `qint64`. Converting that maximum to double rounds it up to
    // 2^63, so a range check using "less than or equal" against the converted maximum would let
    // this value through and overflow the cast.
    EXPECT_EQ(wholeNumber(QJsonValue(9223372036854775808.0)), std::nullopt);
    EXPECT_EQ(wholeNumber(QJsonValue(0.5)), std::nullopt);
    EXPECT_EQ(wholeNumber(QJsonValue(std::numeric_limits<double>::infinity())), std::nullopt);
    // NaN compares false with everything, so a range check phrased as "reject if below or above"
    // would not catch it.
    EXPECT_EQ(wholeNumber(QJsonValue(std::numeric_limits<double>::quiet_NaN())), std::nullopt);
    // Strings and booleans are not converted, even when they look like a number.
    EXPECT_EQ(wholeNumber(QJsonValue("1")), std::nullopt);
    EXPECT_EQ(wholeNumber(QJsonValue(true)), std::nullopt);
}

TEST(JsonDateTest, ParsesOnlyWholeSecondInternetDates)
{
    // Six of the rows name this one instant with different offsets. For example, 03:00 at -05:30
    // is 03:00 plus 5:30, and 00:30 on 2 March at +16:00 falls back to 08:30 on 1 March.
    const QDateTime expected(QDate(2026, 3, 1), QTime(8, 30), QTimeZone::utc());
    const struct {
        // Near the year limits the offset decides. 9999-12-31T23:59:59 at +23:59 becomes 00:00:59
        // UTC on the same day and is accepted, whereas at -00:01 it moves into year 10000 and is
        // refused.
        const char *text;
        std::optional<QDateTime> expected;
    } cases[] = {
        {"2026-03-01T08:30:00Z", expected},
        {"2026-03-01T16:30:00+08:00", expected},
        {"2026-03-01T03:00:00-05:30", expected},
        {"2026-03-01T08:30:00+00:00", expected},
        {"2026-03-01T00:30:00-08:00", expected},
        {"2026-03-02T00:30:00+16:00", expected},
        {"2024-02-29T00:00:00Z", QDateTime(QDate(2024, 2, 29), QTime(0, 0), QTimeZone::utc())},
        {"2026-03-01T08:30:00.250Z", std::nullopt},
        {"2026-03-01T08:30:00.000Z", std::nullopt},
        {"2026-03-01T08:30:00", std::nullopt},
        {"2026-03-01 08:30:00Z", std::nullopt},
        {"2026-03-01t08:30:00z", std::nullopt},
        {"2026-03-01T08:30:00+0800", std::nullopt},
        {"2026-03-01T08:30:00+08", std::nullopt},
        {"2026-03-01T08:30Z", std::nullopt},
        {"2026-3-01T08:30:00Z", std::nullopt},
        {"2026-03-01", std::nullopt},
        {"2025-02-29T00:00:00Z", std::nullopt},
        {"2026-13-01T00:00:00Z", std::nullopt},
        {"2026-00-01T00:00:00Z", std::nullopt},
        {"2026-04-31T00:00:00Z", std::nullopt},
        {"2026-03-00T00:00:00Z", std::nullopt},
        {"2026-03-01T24:00:00Z", std::nullopt},
        {"2026-03-01T08:60:00Z", std::nullopt},
        {"2026-03-01T08:30:60Z", std::nullopt},
        {"2026-03-01T08:30:00+24:00", std::nullopt},
        {"2026-03-01T08:30:00+08:60", std::nullopt},
        {"0000-01-01T00:00:00Z", std::nullopt},
        // Only instants whose UTC form is a year of four digits: the rest could not be written back.
        {"9999-12-31T23:59:59Z", QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), QTimeZone::utc())},
        {"0001-01-01T00:00:00Z", QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc())},
        {"9999-12-31T23:59:59+23:59", QDateTime(QDate(9999, 12, 31), QTime(0, 0, 59), QTimeZone::utc())},
        {"0001-01-01T00:00:00-00:01", QDateTime(QDate(1, 1, 1), QTime(0, 1), QTimeZone::utc())},
        {"9999-12-31T23:59:59-23:59", std::nullopt},
        {"9999-12-31T23:59:59-00:01", std::nullopt},
        {"0001-01-01T00:00:00+00:01", std::nullopt},
        {"+2026-03-01T08:30:00Z", std::nullopt},
        {" 2026-03-01T08:30:00Z", std::nullopt},
        {"2026-03-01T08:30:00Z ", std::nullopt},
        {"２０２６-03-01T08:30:00Z", std::nullopt}, // full-width digits
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Decoded as UTF-8 so that the full-width digits arrive as real Unicode digits. A parser
        // that accepts any character Unicode calls a digit would wrongly take that row.
        const std::optional<QDateTime> parsed = parseInternetDate(QString::fromUtf8(c.text));
        EXPECT_EQ(parsed, c.expected);
        if (parsed) {
            // `QDateTime` equality compares instants, so the comparison above would also hold for
            // a result that kept its original offset. This check pins the result to UTC.
            EXPECT_EQ(parsed->timeSpec(), Qt::UTC);
            EXPECT_EQ(parseInternetDate(formatInternetDate(*parsed)), parsed) << "reads back as written";
        }
    }
}

TEST(JsonDateTest, FormatsInUtcWithWholeSeconds)
{
    // 16:30:05.999 at eight hours east becomes 08:30:05Z. The milliseconds are cut off, not
    // rounded up to 06.
    const QDateTime withOffset(QDate(2026, 3, 1), QTime(16, 30, 5, 999), QTimeZone(8 * 3600));
    EXPECT_EQ(formatInternetDate(withOffset), "2026-03-01T08:30:05Z");
    // The year is padded to four digits, which the parser requires when reading it back.
    EXPECT_EQ(formatInternetDate(QDateTime(QDate(987, 1, 2), QTime(3, 4, 5), QTimeZone::utc())),
              "0987-01-02T03:04:05Z");
    // An invalid date-time gives an empty string instead of an error, and the parser refuses an
    // empty string, so the two stay consistent.
    EXPECT_EQ(formatInternetDate(QDateTime()), QString());

    const QDateTime now(QDate(2031, 12, 31), QTime(23, 59, 59), QTimeZone::utc());
    EXPECT_EQ(parseInternetDate(formatInternetDate(now)), now);

    QJsonObject written;
    // An empty optional writes no key at all, not a null, as the encoded text below shows for
    // `gone`.
    insertOptional(written, "at", std::optional<QDateTime>(now));
    insertOptional(written, "gone", std::optional<QDateTime>());
    EXPECT_EQ(encode(written), R"({"at":"2031-12-31T23:59:59Z"})");
}

// The defaulted comparison lets tests compare whole decoded records, and a field added later is
// included automatically.
struct Route {
    QString alias;
    qint64 weight = 0;
    bool operator==(const Route &) const = default;
};

struct Catalogue {
    QString name;
    QList<Route> routes;
    // Empty when the key is absent or null; a fallback that is present but malformed fails the
    // whole catalogue.
    std::optional<Route> fallback;
    bool operator==(const Catalogue &) const = default;
};

// Has the signature that `recordList`, `optRecord` and `decodeList` take as a callback. The caller
// supplies the path of this object, so an error found here already names its full location.
Decoded<Route> decodeRoute(const QJsonObject &o, const QString &path)
{
    ObjectReader r(o, path);
    // Braced initialisation evaluates left to right, so `alias` is read before `weight`. If both
    // are bad, the error names `alias`; reordering the fields would change which one is reported.
    Route route{r.string("alias"), r.integer("weight")};
    // Must come after the last read and before the return. Without it, a route filled with
    // defaults such as an empty alias and weight 0 would pass as a good one.
    if (auto e = r.error())
        return std::unexpected(*e);
    return route;
}

Decoded<Catalogue> decodeCatalogue(const QJsonObject &o, const QString &path)
{
    ObjectReader r(o, path);
    Catalogue c;
    c.name = r.string("name");
    // Each element is decoded by `decodeRoute` under an indexed path such as
    // `managed_inference.routes[2]`. A failure inside an element becomes this reader's own error,
    // so the single check at the end covers nested records too.
    c.routes = r.recordList<Route>("routes", decodeRoute);
    c.fallback = r.optRecord<Route>("fallback", decodeRoute);
    if (auto e = r.error())
        return std::unexpected(*e);
    return c;
}

// Decodes from the top of a document. The reader has no path of its own, so reported paths begin
// with `managed_inference` and carry no leading dot.
Decoded<Catalogue> decodeDocument(const char *text)
{
    ObjectReader r(object(text));
    const Catalogue c = r.record<Catalogue>("managed_inference", decodeCatalogue);
    if (auto e = r.error())
        return std::unexpected(*e);
    return c;
}

TEST(JsonNestedTest, DecodesNestedRecordsAndNamesTheFailingPath)
{
    // The second route has an unknown `extra` member and `fallback` is null; neither is an error.
    const auto good = decodeDocument(
        R"({"managed_inference":{"name":"n","routes":[{"alias":"a","weight":1},{"alias":"b","weight":2,"extra":[]}],"fallback":null}})");
    ASSERT_TRUE(good.has_value()) << good.error().message().toStdString();
    EXPECT_EQ(*good, (Catalogue{"n", {{"a", 1}, {"b", 2}}, std::nullopt}));

    // The path stops at the level where decoding failed. A third route without an alias gives
    // `routes[2].alias`, an element that is not an object gives `routes[1]`, and a `routes` value
    // that is not an array gives just `routes`.
    const struct {
        const char *text;
        DecodeError error;
    } cases[] = {
        {R"({"managed_inference":{"name":"n","routes":[{"alias":"a","weight":1},{"alias":"b","weight":2},{"weight":3}]}})",
         {"managed_inference.routes[2].alias", "missing"}},
        {R"({"managed_inference":{"name":"n","routes":[{"alias":"a","weight":1.5}]}})",
         {"managed_inference.routes[0].weight", "not a whole number"}},
        {R"({"managed_inference":{"name":"n","routes":[{"alias":"a","weight":1},"SECRET"]}})",
         {"managed_inference.routes[1]", "wrong type"}},
        {R"({"managed_inference":{"name":"n","routes":[],"fallback":{"alias":"SECRET"}}})",
         {"managed_inference.fallback.weight", "missing"}},
        {R"({"managed_inference":{"name":"n","routes":{}}})", {"managed_inference.routes", "wrong type"}},
        {R"({"managed_inference":"SECRET"})", {"managed_inference", "wrong type"}},
        {R"({})", {"managed_inference", "missing"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto decoded = decodeDocument(c.text);
        // Needs to be fatal, because calling `error()` on an expected that holds a value is
        // undefined behaviour.
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error(), c.error);
        EXPECT_FALSE(decoded.error().message().contains("SECRET"));
    }

    // A list can also be decoded without a surrounding reader. The caller then names the base
    // path, here `rows`, and the index and member are appended to it.
    const auto list = decodeList<Route>(object(R"({"r":[{"alias":"a","weight":1},{"alias":7,"weight":1}]})")["r"].toArray(),
                                        decodeRoute, "rows");
    ASSERT_FALSE(list.has_value());
    EXPECT_EQ(list.error(), (DecodeError{"rows[1].alias", "wrong type"}));
}

TEST(JsonParseTest, ParsesDocumentsWithoutQuotingThemInErrors)
{
    const auto obj = parseObject(R"({"a":[1,2]})");
    ASSERT_TRUE(obj.has_value());
    // Encoding is compact, with no added whitespace, so the output matches the input byte for
    // byte.
    EXPECT_EQ(encode(*obj), R"({"a":[1,2]})");
    const auto arr = parseArray(R"([{"a":1}])");
    ASSERT_TRUE(arr.has_value());
    EXPECT_EQ(encode(*arr), R"([{"a":1}])");

    const struct {
        QByteArray bytes;
        // Picks the parser. Valid JSON with the other kind of container gives `wrong type`, while
        // a bare string at the top level is reported as `invalid JSON`.
        bool asObject;
        QString reasonStart;
    } cases[] = {
        {R"({"token":"SECRET-TOKEN")", true, "invalid JSON"},
        {R"({"token":"SECRET-TOKEN"} trailing)", true, "invalid JSON"},
        {R"({"token":'SECRET-TOKEN'})", true, "invalid JSON"},
        {"\xff\xfe{}", true, "invalid JSON"},
        {"", true, "invalid JSON"},
        {R"(["SECRET-TOKEN"])", true, "wrong type"},
        {R"({"token":"SECRET-TOKEN"})", false, "wrong type"},
        {R"("SECRET-TOKEN")", true, "invalid JSON"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        // The two parsers return different expected types, so their errors are gathered here and
        // checked by one set of assertions.
        std::optional<DecodeError> error;
        if (c.asObject) {
            if (auto parsed = parseObject(c.bytes); !parsed)
                error = parsed.error();
        } else if (auto parsed = parseArray(c.bytes); !parsed) {
            error = parsed.error();
        }
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(error->reason.startsWith(c.reasonStart)) << error->reason.toStdString();
        // A failure of the document as a whole belongs to no member, so its path is empty.
        EXPECT_EQ(error->path, QString());
        EXPECT_FALSE(error->message().contains("SECRET"));
    }
}

TEST(JsonParseTest, RefusesDocumentsOverSixteenMebibytes)
{
    const qsizetype limit = 16 * 1024 * 1024;
    QByteArray atLimit = R"({"pad":")";
    // The opening `{"pad":"` takes 8 bytes and the closing `"}` takes 2, so the filler is 16777216
    // - 8 - 2 = 16777206 bytes and the document lands exactly on the limit.
    atLimit.append(QByteArray(limit - atLimit.size() - 2, 'x'));
    atLimit.append("\"}");
    ASSERT_EQ(atLimit.size(), limit);
    EXPECT_TRUE(parseObject(atLimit).has_value());

    // Two bytes over the limit and otherwise a valid empty array, so size is the only possible
    // ground for refusal.
    QByteArray over = "[" + QByteArray(limit, ' ') + "]";
    EXPECT_EQ(parseArray(over).error(), (DecodeError{"", "too large"}));
    // One trailing space takes the accepted document to limit + 1, which shows that whitespace
    // counts and that the limit itself is inclusive. With an empty path, the message is the reason
    // alone, without a colon.
    EXPECT_EQ(parseObject(atLimit + ' ').error().message(), "too large");
}

TEST(JsonValueTest, ExactlyOneValueOfAnyKindReadsBack)
{
    // A default `QJsonValue` is null, so null is covered as a value that reads back and is not
    // mistaken for a failed parse.
    for (const QJsonValue &value : {QJsonValue(QStringLiteral("k\"ey\n")), QJsonValue(12), QJsonValue(true), QJsonValue()})
        EXPECT_EQ(parseValue(encodeValue(value)), value);
    EXPECT_EQ(encodeValue(QStringLiteral("a\"b")), QByteArray(R"("a\"b")"));
    // An implementation that wraps the text in brackets to parse it would turn `1,2` into a valid
    // two-element array and the empty text into a valid empty one. Such inputs must still be
    // refused, because neither holds exactly one value.
    for (const QByteArray &bad : {QByteArray(""), QByteArray("1,2"), QByteArray("sk-raw"), QByteArray("1],[2")})
        EXPECT_FALSE(parseValue(bad)) << bad.constData();
}

TEST(StringMapTest, AWrongValueFailsTheMapAndNamesItsEntryOnlyWhenAllowed)
{
    // `titles` mixes a good entry with a bad one, so it also shows that a map is not accepted in
    // part.
    const QJsonObject o = parseObject(R"({"titles":{"en":"A","nihao":1},"ok":{"zh":"甲"}})").value();
    ObjectReader named(o, QStringLiteral("pack"));
    named.stringMap(QStringLiteral("titles"));
    EXPECT_EQ(named.error(), (DecodeError{QStringLiteral("pack.titles.nihao"), QStringLiteral("wrong type")}));

    ObjectReader hidden(o, QStringLiteral("pack"));
    // With hidden keys the path ends at the map itself. This suits maps whose keys are data that
    // should not appear in error text.
    hidden.stringMap(QStringLiteral("titles"), EntryKeys::hidden);
    EXPECT_EQ(hidden.error(), (DecodeError{QStringLiteral("pack.titles"), QStringLiteral("wrong type")}));

    ObjectReader good(o);
    const QMap<QString, QString> map = good.stringMap(QStringLiteral("ok"));
    EXPECT_EQ(map, (QMap<QString, QString>{{QStringLiteral("zh"), QStringLiteral("甲")}}));
    EXPECT_EQ(good.optStringMap(QStringLiteral("absent")), std::nullopt);
    // Encoding the decoded map gives back the original object, so the two functions are inverses
    // for valid input.
    EXPECT_EQ(encodeStringMap(map), o.value(QStringLiteral("ok")).toObject());
}

TEST(OrderedObjectWriterTest, KeepsTheOrderLeavesOutAbsentNumbersAndRefusesInfinity)
{
    OrderedObjectWriter writer;
    // `z` is added before `a` because `QJsonObject` keeps its keys sorted; writing through one
    // would put `a` first and fail the comparison below.
    writer.add("z", QStringLiteral("last letter"));
    writer.addNumber("a", 1.5);
    writer.addNumber("absent", std::nullopt);
    EXPECT_EQ(writer.finish(), QByteArray(R"({"z":"last letter","a":1.5})"));

    // The writer accepts more members after `finish`. JSON has no form for NaN or infinity, so
    // both calls are errors, and the next `finish` reports the first offending key, `nan`, instead
    // of any output.
    writer.addNumber("nan", std::nan(""));
    writer.addNumber("inf", HUGE_VAL);
    EXPECT_EQ(writer.finish(), std::unexpected(JsonEncodeError{QStringLiteral("nan")}));
}

} // namespace
} // namespace quill::json


namespace quill {
namespace {

enum class Shade { light, dark, highContrast };
// Pairs each case with its text form. The third entry shows that the text need not match the C++
// name.
inline constexpr EnumTable<Shade, 3> kShadeCases{{
    {Shade::light, u"light"}, {Shade::dark, u"dark"}, {Shade::highContrast, u"high_contrast"}}};
// The argument's value is ignored and only its type matters, which lets generic code find the
// table for an enum through overload resolution. Returning a reference is fine because the table
// has static storage duration.
constexpr const auto &enumCases(Shade) { return kShadeCases; }

TEST(EnumTableTest, RawValuesRoundTripAndParseCaseSensitively)
{
    for (const auto &entry : kShadeCases)
        EXPECT_EQ(fromRawValue<Shade>(rawValue(entry.value)), entry.value);
    EXPECT_EQ(rawValue(Shade::highContrast), QStringLiteral("high_contrast"));
    // A number outside the table gives an empty string. Empty text is no case either, as checked
    // below, so such a value can't come back as a valid shade.
    EXPECT_EQ(rawValue(static_cast<Shade>(7)), QString());
    EXPECT_EQ(fromRawValue<Shade>(u"Dark"), std::nullopt);
    EXPECT_EQ(fromRawValue<Shade>(u""), std::nullopt);
}

TEST(EnumTableTest, ReaderDecodesEnumMembersAndNamesUnknownValues)
{
    // One member for each outcome: `a` is a known case, `b` an unknown string, `c` null and `d` a
    // number.
    const QJsonObject o = json::parseObject(R"({"a":"dark","b":"grey","c":null,"d":3})").value();
    json::ObjectReader good(o);
    EXPECT_EQ(good.enumValue<Shade>("a"), Shade::dark);
    EXPECT_EQ(good.optEnumValue<Shade>("c"), std::nullopt);
    EXPECT_EQ(good.optEnumValue<Shade>("missing"), std::nullopt);
    EXPECT_TRUE(good.ok());

    // `b` and `d` fail in the optional form as well: optional excuses a missing or null key, not a
    // value that can't be understood.
    const struct { const char *key; bool optional; QString reason; } cases[] = {
        {"b", false, "unknown value"}, {"b", true, "unknown value"}, {"d", false, "wrong type"},
        {"d", true, "wrong type"}, {"c", false, "null"}, {"missing", false, "missing"}};
    for (const auto &c : cases) {
        // A new reader for each case, since a reused one would keep reporting the first case's
        // error.
        json::ObjectReader r(o, QStringLiteral("root"));
        if (c.optional)
            r.optEnumValue<Shade>(c.key);
        else
            r.enumValue<Shade>(c.key);
        ASSERT_TRUE(r.error()) << c.key;
        EXPECT_EQ(r.error()->path, QStringLiteral("root.") + c.key);
        EXPECT_EQ(r.error()->reason, c.reason) << c.key;
    }
}

} // namespace
} // namespace quill
