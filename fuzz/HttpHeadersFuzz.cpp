// A response head on any bytes, cut into lines as the transport receives
// them: each field line parses into a trimmed name and value, the fields
// answer lookups, replacement and removal by name without regard to case,
// and the gateway's timing read from the Server-Timing fields is the same
// whether they came apart or as one joined field.
#include "fuzz/support/FuzzInput.h"
#include "platform/http/HttpHeaders.h"
#include "shared/engine/NetworkTimingSnapshot.h"

#include <QByteArrayList>

#include <cmath>
#include <cstdint>

using namespace quill;

namespace {

void check(bool holds, const char *property)
{
    if (!holds)
        fuzz::fail(QStringLiteral("http-headers"), QString::fromLatin1(property));
}

bool isTrimmed(const QByteArray &text)
{
    return text == text.trimmed();
}

bool sameTime(std::optional<double> a, std::optional<double> b)
{
    if (!a || !b)
        return !a && !b;
    return *a == *b || (std::isnan(*a) && std::isnan(*b));
}

// The Server-Timing fields of `headers` as one field of their values joined by
// commas, as HTTP allows a list to be sent, among the other fields.
HttpHeaders withTimingJoined(const HttpHeaders &headers)
{
    HttpHeaders joined;
    QByteArrayList values;
    for (const HttpHeader &field : headers) {
        if (headerNamesEqual(field.name, "Server-Timing"))
            values.append(field.value);
        else
            joined.append(field.name, field.value);
    }
    if (!values.isEmpty())
        joined.append("server-timing", values.join(','));
    return joined;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView head(reinterpret_cast<const char *>(data), qsizetype(size));
    HttpHeaders headers;
    for (qsizetype start = 0; start < head.size();) {
        const qsizetype end = head.indexOf('\n', start);
        const qsizetype next = end < 0 ? head.size() : end + 1;
        if (const std::optional<HttpHeader> field = parseHeaderField(head.sliced(start, next - start))) {
            check(!field->name.isEmpty() && !field->name.contains(':'), "a field has a name without a colon");
            check(isTrimmed(field->name) && isTrimmed(field->value), "name and value are trimmed");
            check(!field->value.contains('\n'), "a value ends at its line");
            headers.append(field->name, field->value);
        }
        start = next;
    }
    check(sameTime(gatewayDurationFromServerTiming(headers), gatewayDurationFromServerTiming(withTimingJoined(headers))),
          "the gateway time is the same from separate or joined Server-Timing fields");

    for (const HttpHeader &field : headers) {
        const QByteArray upper = field.name.toUpper();
        check(headers.value(upper).has_value(), "a name is found in any case");
        HttpHeaders replaced = headers;
        replaced.set(upper, "x");
        check(replaced.value(field.name) == QByteArray("x"), "set replaces the value");
        qsizetype same = 0;
        for (const HttpHeader &other : replaced)
            same += headerNamesEqual(other.name, field.name) ? 1 : 0;
        check(same == 1, "set leaves one field of the name");
        replaced.remove(field.name);
        check(!replaced.contains(upper), "remove takes every field of the name");
    }
    return 0;
}
