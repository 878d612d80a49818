/*
 * Estimates daily credit spending from a short stored history of balances. Recording loads the
 * history, prunes it, replaces or appends the newest reading and saves it again; the estimate
 * divides the summed falls in balance by the time between the first and last reading. Both rely on
 * `loadSamples` returning the oldest reading first.
 */
#include "CreditsBurnRate.h"

#include "platform/json/Json.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace quill {

namespace {

// 2001-01-01T00:00:00Z, the epoch of the stored "at" values.
constexpr qint64 kReferenceEpochMs = 978'307'200'000;
// Readings further than this from the epoch are damaged data (year ~5170).
constexpr double kMaxStoredSeconds = 1e11;

constexpr qint64 milliseconds(std::chrono::seconds seconds)
{
    return std::chrono::milliseconds(seconds).count();
}

// Milliseconds from the sample to `t`; negative for a sample later than `t`.
qint64 ageMs(const CreditsBurnRate::Sample &sample, const QDateTime &t)
{
    return t.toMSecsSinceEpoch() - sample.at.toMSecsSinceEpoch();
}

// A sample exactly at the age limit stays, and so does one later than `t`, whose age is negative.
QList<CreditsBurnRate::Sample> withinMaxAge(QList<CreditsBurnRate::Sample> samples, const QDateTime &t)
{
    samples.removeIf([&](const CreditsBurnRate::Sample &sample) {
        return ageMs(sample, t) > milliseconds(CreditsBurnRate::kMaxSampleAge);
    });
    return samples;
}

json::Decoded<CreditsBurnRate::Sample> decodeSample(const QJsonObject &object, const QString &path)
{
    json::ObjectReader reader(object, path);
    const double seconds = reader.real(QStringLiteral("at"));
    const qint64 credits = reader.integer(QStringLiteral("credits"));
    // The negated comparison also rejects NaN. Below the limit, the milliseconds stay under 1e14
    // and fit a qint64.
    if (reader.ok() && !(std::abs(seconds) < kMaxStoredSeconds))
        reader.fail(QStringLiteral("at"), QStringLiteral("out of range"));
    // For example, 86400.5 becomes 978307200000 + 86400500 = 978393600500 ms.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(kReferenceEpochMs + std::llround(seconds * 1000), Qt::UTC);
    return reader.finish(CreditsBurnRate::Sample{at, credits});
}

QJsonObject encodeSample(const CreditsBurnRate::Sample &sample)
{
    const double seconds = double(sample.at.toMSecsSinceEpoch() - kReferenceEpochMs) / 1000.0;
    return QJsonObject{{QStringLiteral("at"), seconds}, {QStringLiteral("credits"), sample.credits}};
}

} // namespace

std::shared_ptr<PreferenceSuite> CreditsBurnRate::suite() const
{
    return m_suites.openOrStandard(kSharedSuiteName);
}

QList<CreditsBurnRate::Sample> CreditsBurnRate::loadSamples() const
{
    const auto suite = this->suite();
    if (!suite)
        return {};
    const auto stored = suite->data(kSamplesKey);
    if (!stored)
        return {};
    const auto array = json::parseArray(*stored);
    if (!array)
        return {};
    // When decoding fails the history counts as empty, and the next `record` overwrites it with a
    // single reading.
    auto samples = json::decodeList<Sample>(*array, decodeSample);
    if (!samples)
        return {};
    // Callers take the first sample as the oldest and the last as the newest. The stable sort
    // keeps samples with equal times in stored order.
    std::stable_sort(samples->begin(), samples->end(),
                     [](const Sample &a, const Sample &b) { return a.at < b.at; });
    return *samples;
}

void CreditsBurnRate::saveSamples(const QList<Sample> &samples) const
{
    const auto suite = this->suite();
    if (!suite)
        return;
    QJsonArray array;
    for (const Sample &sample : samples)
        array.append(encodeSample(sample));
    suite->setData(kSamplesKey, json::encode(array));
}

void CreditsBurnRate::record(qint64 balance, const QDateTime &at) const
{
    QList<Sample> samples = withinMaxAge(loadSamples(), at);
    const Sample reading{at.toUTC(), balance};
    // Replacing takes over the new time as well as the balance. After a reading at 10:00, one at
    // 15:59 replaces it, while one at 16:00 is exactly six hours later and is appended.
    if (!samples.isEmpty() && ageMs(samples.constLast(), at) < milliseconds(kCoalesceInterval))
        samples.last() = reading;
    else
        samples.append(reading);
    if (samples.size() > kMaxSamples)
        samples.remove(0, samples.size() - kMaxSamples);
    saveSamples(samples);
}

void CreditsBurnRate::reset() const
{
    if (const auto suite = this->suite())
        suite->remove(kSamplesKey);
}

std::optional<CreditsBurnRate::DailyBurn> CreditsBurnRate::dailyBurn(const QDateTime &asOf) const
{
    const QList<Sample> samples = withinMaxAge(loadSamples(), asOf);
    if (samples.isEmpty())
        return std::nullopt;
    // The span runs between the readings themselves, not up to `asOf`.
    const qint64 spanMs = samples.constLast().at.toMSecsSinceEpoch() - samples.constFirst().at.toMSecsSinceEpoch();
    if (spanMs < milliseconds(kMinimumSpan))
        return std::nullopt;
    // Only falls count: a rise is a top-up or a purchase, not spending.
    // Summed in doubles, so extreme stored balances cannot overflow.
    double spent = 0;
    // Balances of 100, 80, 130 and 120 give 20 + 0 + 10 = 30 spent.
    for (qsizetype i = 1; i < samples.size(); ++i)
        spent += std::max(0.0, double(samples[i - 1].credits) - double(samples[i].credits));
    if (spent < 1)
        return std::nullopt;
    const double days = double(spanMs) / double(milliseconds(std::chrono::seconds(24 * 3600)));
    // With 30 spent over 2.4 days, this is 12.5 credits a day and a window of 2 days.
    return DailyBurn{spent / days, std::max(1, int(std::round(days)))};
}

std::optional<int> CreditsBurnRate::daysRemaining(qint64 balance, const QDateTime &asOf) const
{
    if (balance < 1)
        return std::nullopt;
    const std::optional<DailyBurn> burn = dailyBurn(asOf);
    if (!burn || !(burn->creditsPerDay > 0))
        return std::nullopt;
    // At 12.5 a day, 100 credits last 8 days, while 12 credits give 0 and so no answer. The limits
    // are checked on the double, before the cast, so a huge quotient cannot overflow the int.
    const double days = std::floor(double(balance) / burn->creditsPerDay);
    if (days < 1 || days > kMaxDaysRemaining)
        return std::nullopt;
    return int(days);
}

} // namespace quill
