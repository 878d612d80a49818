/*
 * Takes the expiry date out of an API key that is a JSON Web Token and words it as a sentence.
 * AISettings::apiKeyInspection decides whether the stored key is looked at, and
 * inspectAPIKeyExpiry decodes it; a step that fails there yields no inspection rather than an
 * error. expiryMessage compares the expiry with the given moment to pick the sentence. The
 * relative date in it comes from RelativeDateFormatter, which measures with calendarDistance and
 * leaves the wording to ICU, or gives a bare number where ICU fails.
 */
#include "APIKeyInspection.h"

#include "platform/encoding/Encoding.h"
#include "platform/json/Json.h"
#include "platform/text/Text.h"
#include "shared/settings/AISettings.h"
#include "shared/settings/SettingsContext.h"
#include "shared/settings/SettingsTexts.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <cmath>

namespace quill {
namespace {

// 0001-01-01T00:00:00Z and 9999-12-31T23:59:59Z: beyond them a date cannot
// be formed or written.
constexpr double kEarliestExpiry = -62135596800.0;
constexpr double kLatestExpiry = 253402300799.0;

// Exactly seven days, 604800000 ms, is no longer soon, since expiryMessage compares with less
// than.
constexpr qint64 kSoonMilliseconds = qint64(7) * 24 * 60 * 60 * 1000;

struct CalendarDistance {
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    qint64 amount = 0;
};

// The largest calendar unit in which the two moments differ, as a
// relative-date formatter of the desktop would choose it: years, months,
// weeks, days, hours, minutes, seconds.
CalendarDistance calendarDistance(const QDateTime &from, const QDateTime &to)
{
    // `from` must not be later than `to`, because the steps only count forward. In UTC a day has
    // 86400 seconds, which the divisions below rely on.
    QDateTime cursor = from.toUTC();
    const QDateTime end = to.toUTC();
    // Each try starts from the unmoved cursor, so a short month does not shift later ones: from 31
    // January two months give 31 March, whereas stepping on from 28 February would give 28 March.
    const auto count = [&](auto step) {
        qint64 n = 0;
        while (step(cursor, n + 1) <= end)
            ++n;
        cursor = step(cursor, n);
        return n;
    };
    const qint64 years = count([](const QDateTime &d, qint64 n) { return d.addYears(int(n)); });
    const qint64 months = count([](const QDateTime &d, qint64 n) { return d.addMonths(int(n)); });
    const qint64 seconds = cursor.secsTo(end);
    const qint64 days = seconds / 86400;
    const struct {
        URelativeDateTimeUnit unit;
        qint64 amount;
    } parts[] = {
        {UDAT_REL_UNIT_YEAR, years},
        {UDAT_REL_UNIT_MONTH, months},
        {UDAT_REL_UNIT_WEEK, days / 7},
        {UDAT_REL_UNIT_DAY, days % 7},
        {UDAT_REL_UNIT_HOUR, (seconds % 86400) / 3600},
        {UDAT_REL_UNIT_MINUTE, (seconds % 3600) / 60},
        {UDAT_REL_UNIT_SECOND, seconds % 60},
    };
    // The first non-zero part wins and the smaller ones are dropped: 10 days split into 1 week and
    // 3 days, and come out as 1 week.
    for (const auto &part : parts)
        if (part.amount != 0)
            return {part.unit, part.amount};
    return {};
}

} // namespace

std::optional<APIKeyInspection> inspectAPIKeyExpiry(const QString &key)
{
    const QStringList pieces = text::trimmingWhitespaceAndNewlines(key).split(u'.', Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return std::nullopt;
    QString payload = pieces.at(1);
    // Tokens use the URL-safe Base64 alphabet without padding. This brings the payload into the
    // standard form, so one of 6 characters gets two equals signs.
    payload.replace(u'-', u'+').replace(u'_', u'/');
    while (payload.size() % 4 != 0)
        payload.append(u'=');
    const std::optional<QByteArray> bytes = encoding::decodeBase64(payload.toLatin1());
    if (!bytes)
        return std::nullopt;
    const json::Decoded<QJsonObject> claims = json::parseObject(*bytes);
    if (!claims)
        return std::nullopt;
    const QJsonValue exp = claims->value(QStringLiteral("exp"));
    if (!exp.isDouble())
        return std::nullopt;
    const double seconds = exp.toDouble();
    if (!std::isfinite(seconds) || seconds < kEarliestExpiry || seconds > kLatestExpiry)
        return std::nullopt;
    // The range test above also keeps the product well inside 64 bits. Fractions of a second
    // survive as milliseconds: 1.5 becomes 1500.
    return APIKeyInspection{QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0), Qt::UTC)};
}

struct RelativeDateFormatter::Impl {
    std::unique_ptr<icu::RelativeDateTimeFormatter> formatter;
};

RelativeDateFormatter::RelativeDateFormatter(const QString &localeName) : m_impl(std::make_unique<Impl>())
{
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_unique<icu::RelativeDateTimeFormatter>(
        icu::Locale(localeName.toLatin1().constData()), nullptr, UDAT_STYLE_SHORT, UDISPCTX_CAPITALIZATION_NONE,
        status);
    if (U_SUCCESS(status))
        m_impl->formatter = std::move(formatter);
}

// Defined here, where Impl is complete, as unique_ptr needs for deleting it. A moved-from
// formatter has no Impl and can only be destroyed or assigned to.
RelativeDateFormatter::~RelativeDateFormatter() = default;
RelativeDateFormatter::RelativeDateFormatter(RelativeDateFormatter &&) noexcept = default;
RelativeDateFormatter &RelativeDateFormatter::operator=(RelativeDateFormatter &&) noexcept = default;

QString RelativeDateFormatter::localizedString(const QDateTime &date, const QDateTime &relativeTo) const
{
    // An invalid moment never reaches the other by whole steps: the calendar
    // walk below would not end.
    if (!date.isValid() || !relativeTo.isValid())
        return {};
    const bool future = date >= relativeTo;
    // The earlier moment goes first, as calendarDistance requires. The sign is put back
    // afterwards, so a date 3 hours ago gives -3 with the hour unit.
    const CalendarDistance distance = future ? calendarDistance(relativeTo, date) : calendarDistance(date, relativeTo);
    const double offset = double(future ? distance.amount : -distance.amount);
    if (!m_impl->formatter)
        return QString::number(qint64(offset));
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    m_impl->formatter->formatNumeric(offset, distance.unit, text, status);
    if (U_FAILURE(status))
        return QString::number(qint64(offset));
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

RelativeDateFormatter makeRelativeDateFormatter(const TextPicker &texts)
{
    return RelativeDateFormatter(texts(SettingsTexts::relativeDateLocale));
}

QString APIKeyInspection::expiryMessage(const TextPicker &texts, const QDateTime &now) const
{
    QString relative = makeRelativeDateFormatter(texts).localizedString(expiresAt, now);
    // ICU's short English units end in a period ("in 1 wk."); the sentences
    // bring their own.
    if (relative.endsWith(u'.'))
        relative.chop(1);
    // Checked before the soon case, which a negative distance would also meet. An expiry equal to
    // `now` counts as expired.
    if (expiresAt <= now)
        return texts(SettingsTexts::keyExpired).arg(relative);
    if (now.msecsTo(expiresAt) < kSoonMilliseconds)
        return texts(SettingsTexts::keyExpiresSoon).arg(relative);
    return texts(SettingsTexts::keyExpires).arg(relative);
}

std::optional<APIKeyInspection> AISettings::apiKeyInspection() const
{
    if (serviceMode == ServiceMode::quillCard || activeProvider() != BYOKProvider::ark)
        return std::nullopt;
    return inspectAPIKeyExpiry(apiKey);
}

} // namespace quill
