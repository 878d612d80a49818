/*
 * Converts transport timing into the form that is logged and sampled, and reads the gateway's own
 * duration out of response headers. The two entry points are independent of each other. The header
 * path joins all matching fields into one string, splits it into entries and parameters, and
 * parses the first usable duration regardless of the process locale.
 */
#include "NetworkTimingSnapshot.h"

#include <QStringList>

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace quill {
namespace {

// Tab is a control character in Unicode, not a space separator, so it needs its own test. Line
// breaks do not count.
bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QStringView trimmedHorizontal(QStringView text)
{
    while (!text.isEmpty() && isHorizontalSpace(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isHorizontalSpace(text.back()))
        text.chop(1);
    return text;
}

// strtod's grammar in the C locale (decimal with exponent, hexadecimal,
// infinity, NaN); the whole text must be the number.
std::optional<double> parseCNumber(QStringView text)
{
    // strtod would skip leading white space, and for empty text its end pointer would equal the
    // end of the input, passing the check below as 0.
    if (text.isEmpty() || text.front().isSpace())
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    // Created once and kept for the life of the process. Plain strtod follows the current locale,
    // where a decimal comma would make "12.5" stop at the dot.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    char *end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale);
    // Trailing characters reject the text: "12.5ms" stops after "12.5" and gives nothing.
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

QString serverTimingValue(const HttpHeaders &headers)
{
    // Several fields of one name are one list, as HTTP joins them.
    QStringList values;
    for (const HttpHeader &field : headers) {
        if (headerNamesEqual(field.name, "Server-Timing"))
            values.append(QString::fromUtf8(field.value));
    }
    return values.join(u',');
}

} // namespace

NetworkTimingSnapshot NetworkTimingSnapshot::from(const HttpTiming &timing)
{
    NetworkTimingSnapshot snapshot;
    snapshot.dnsMilliseconds = timing.dnsMilliseconds;
    snapshot.connectMilliseconds = timing.connectMilliseconds;
    snapshot.tlsMilliseconds = timing.tlsMilliseconds;
    snapshot.firstByteMilliseconds = timing.firstByteMilliseconds;
    snapshot.bodyMilliseconds = timing.bodyMilliseconds;
    snapshot.totalMilliseconds = timing.totalMilliseconds;
    snapshot.reusedConnection = timing.reusedConnection;
    // An empty name keeps the default "unknown", so logs do not show a blank protocol.
    if (!timing.protocolName.isEmpty())
        snapshot.protocolName = timing.protocolName;
    return snapshot;
}

std::optional<double> gatewayDurationFromServerTiming(const HttpHeaders &headers)
{
    if (!headers.contains("Server-Timing"))
        return std::nullopt;
    // The views below point into this string, so it has to stay alive for the whole loop.
    const QString value = serverTimingValue(headers);
    for (QStringView entry : QStringView(value).split(u',', Qt::SkipEmptyParts)) {
        const QList<QStringView> pieces = entry.split(u';', Qt::SkipEmptyParts);
        // The name comparison is case-sensitive and ignores spaces around it: " gateway ;dur=12.5"
        // matches, "Gateway;dur=12.5" does not.
        if (pieces.isEmpty() || trimmedHorizontal(pieces.first()) != u"gateway")
            continue;
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            const qsizetype equals = pieces[i].indexOf(u'=');
            // Splits at the first "=" and drops empty sides. "dur=7" gives two parts; "dur" and
            // "dur=" give one and are passed over.
            QList<QStringView> parts;
            for (QStringView part : {pieces[i].first(equals < 0 ? pieces[i].size() : equals),
                                     equals < 0 ? QStringView() : pieces[i].sliced(equals + 1)}) {
                if (!part.isEmpty())
                    parts.append(part);
            }
            if (parts.size() != 2 || trimmedHorizontal(parts[0]) != u"dur")
                continue;
            // Returns even when parsing fails: "gateway;dur=x, gateway;dur=5" gives nothing,
            // whereas "gateway, gateway;dur=5" gives 5.
            return parseCNumber(trimmedHorizontal(parts[1]));
        }
    }
    return std::nullopt;
}

} // namespace quill
