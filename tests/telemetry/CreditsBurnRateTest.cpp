/*
 * Checks the spending estimate made from credit readings, which are kept as JSON in fake
 * preference suites. The tests record readings at times counted from a fixed start, then ask for
 * the daily burn, the days remaining or the stored samples as of a time they pass in, so the real
 * clock plays no part. Some seed or compare the raw bytes to pin the stored form and what happens
 * when it is damaged.
 */
#include "shared/telemetry/CreditsBurnRate.h"
#include "tests/support/prefs/FakePreferenceSuites.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

#include <gtest/gtest.h>

namespace quill::test {
namespace {

using DailyBurn = CreditsBurnRate::DailyBurn;

const QDateTime kStart(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC);

QDateTime atSeconds(qint64 seconds)
{
    return kStart.addSecs(seconds);
}
// Rounded to whole milliseconds, so a fraction such as 2.49 days becomes exactly 215,136,000 ms
// despite floating point.
QDateTime atDays(double days)
{
    return kStart.addMSecs(std::llround(days * 86'400'000));
}

class CreditsBurnRateTest : public ::testing::Test {
protected:
    std::optional<QByteArray> stored() { return suites.sharedSuite()->data(CreditsBurnRate::kSamplesKey).toOptional(); }
    // Readings made one after another (each recorded as the app would).
    void record(std::initializer_list<std::pair<QDateTime, qint64>> readings)
    {
        for (const auto &[at, credits] : readings)
            burnRate.record(credits, at);
    }

    // Declared before burnRate, which is constructed from it: members are built in this order and
    // destroyed in reverse.
    FakePreferenceSuites suites;
    CreditsBurnRate burnRate{suites};
};

TEST_F(CreditsBurnRateTest, TheWorkedExampleCountsOnlyFallsOverThreeDays)
{
    record({{atDays(0), 1000}, {atDays(1), 900}, {atDays(2), 950}, {atDays(3), 800}});
    const std::optional<DailyBurn> burn = burnRate.dailyBurn(atDays(3));
    ASSERT_TRUE(burn);
    // The falls are 1000 to 900 and 950 to 800, together 250; the rise from 900 to 950 is not set
    // off against them.
    EXPECT_NEAR(burn->creditsPerDay, 250.0 / 3, 1e-9);
    EXPECT_EQ(burn->windowDays, 3);
    // 800 credits at 83.33 a day last 9.6 days, reported as 9 whole days.
    EXPECT_EQ(burnRate.daysRemaining(800, atDays(3)), 9);
}

TEST_F(CreditsBurnRateTest, EstimatesNeedADayOfReadingsAndSomeSpending)
{
    struct Case {
        const char *name;
        QList<std::pair<QDateTime, qint64>> readings;
        std::optional<DailyBurn> expected;
    };
    // The rate divides by the exact span and only windowDays is rounded: 300 over 1.5 days is 200
    // a day with a window of 2, and 249 over 2.49 days is 100 a day, also with a window of 2.
    const Case cases[] = {
        {"no readings", {}, std::nullopt},
        {"one reading", {{atDays(0), 500}}, std::nullopt},
        {"span of exactly one day", {{atSeconds(0), 500}, {atSeconds(86'400), 400}}, DailyBurn{100, 1}},
        {"span one second short", {{atSeconds(0), 500}, {atSeconds(86'399), 400}}, std::nullopt},
        {"only rises", {{atDays(0), 100}, {atDays(1), 200}, {atDays(2), 300}}, std::nullopt},
        {"less than one credit", {{atDays(0), 100}, {atDays(2), 100}}, std::nullopt},
        {"1.5 days rounds up", {{atDays(0), 300}, {atDays(1.5), 0}}, DailyBurn{200, 2}},
        {"2.49 days rounds down", {{atDays(0), 249}, {atDays(2.49), 0}}, DailyBurn{100, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so the readings of the case before must go first.
        burnRate.reset();
        for (const auto &[at, credits] : c.readings)
            burnRate.record(credits, at);
        const QDateTime asOf = c.readings.isEmpty() ? kStart : c.readings.constLast().first;
        const std::optional<DailyBurn> burn = burnRate.dailyBurn(asOf);
        // Stops the test on a mismatch, so `c.expected` holds a value wherever it is dereferenced
        // below.
        ASSERT_EQ(burn.has_value(), c.expected.has_value());
        if (burn) {
            EXPECT_NEAR(burn->creditsPerDay, c.expected->creditsPerDay, 1e-9);
            EXPECT_EQ(burn->windowDays, c.expected->windowDays);
        }
    }
}

TEST_F(CreditsBurnRateTest, DaysRemainingIsReportedOnlyFromOneToSixty)
{
    record({{atDays(0), 1010}, {atDays(1), 1000}}); // 10 credits a day
    // The fraction is cut off before the range is checked: 60.9 becomes 60 and is reported, 61.2
    // becomes 61 and is not, and 0.7 becomes 0 and is not.
    const std::pair<qint64, std::optional<int>> cases[] = {
        {609, 60},          // 60.9 days
        {600, 60},          // exactly 60
        {612, std::nullopt}, // 61.2 days
        {10, 1},            // exactly one day
        {7, std::nullopt},   // 0.7 days
        {0, std::nullopt},   // nothing left
        {-5, std::nullopt},
    };
    for (const auto &[balance, expected] : cases)
        EXPECT_EQ(burnRate.daysRemaining(balance, atDays(1)), expected) << balance;
}

TEST_F(CreditsBurnRateTest, ReadingsUnderSixHoursApartCoalesce)
{
    record({{atSeconds(0), 500}, {atSeconds(5 * 3600), 480}});
    // The later reading replaces the earlier one, taking over both its time and its credits.
    EXPECT_EQ(burnRate.loadSamples(), (QList<CreditsBurnRate::Sample>{{atSeconds(5 * 3600), 480}}));

    burnRate.reset();
    // Six hours exactly is already far enough apart for both readings to stay.
    record({{atSeconds(0), 500}, {atSeconds(6 * 3600), 480}});
    EXPECT_EQ(burnRate.loadSamples(),
              (QList<CreditsBurnRate::Sample>{{atSeconds(0), 500}, {atSeconds(6 * 3600), 480}}));
}

TEST_F(CreditsBurnRateTest, ReadingsOlderThanFortyFiveDaysAreIgnoredAndDropped)
{
    const qint64 maxAge = 45 * 86'400;
    // Readings on day 0, day 44 and day 45, so that passing the age limit removes just the first.
    record({{atSeconds(0), 1000}, {atSeconds(maxAge - 86'400), 600}, {atSeconds(maxAge), 500}});
    // Exactly 45 days old still counts: 500 spent over 45 days.
    const auto atLimit = burnRate.dailyBurn(atSeconds(maxAge));
    ASSERT_TRUE(atLimit);
    EXPECT_NEAR(atLimit->creditsPerDay, 500.0 / 45, 1e-9);
    EXPECT_EQ(atLimit->windowDays, 45);
    // A second later it does not: 100 spent over the last day.
    const auto past = burnRate.dailyBurn(atSeconds(maxAge + 1));
    ASSERT_TRUE(past);
    // The span runs from the first counted reading to the last, not to the time asked about.
    // Measured to that time it would be 86,401 s, and the rate would miss 100 by more than the
    // tolerance.
    EXPECT_NEAR(past->creditsPerDay, 100, 1e-9);

    // Recording drops it from the stored history.
    burnRate.record(400, atSeconds(maxAge + 1 + 6 * 3600));
    // The new reading comes over six hours after the last one, so it is added without replacing
    // it; day 0 is now too old, which leaves day 44 as the oldest.
    EXPECT_EQ(burnRate.loadSamples().constFirst().at, atSeconds(maxAge - 86'400));
}

TEST_F(CreditsBurnRateTest, TheHistoryKeepsTheNewestFortyReadings)
{
    // Seven hours apart keeps the readings from coalescing, and the 280 hours in all stay well
    // under 45 days, so only the limit on their number can drop one.
    for (int i = 0; i < 41; ++i)
        burnRate.record(10'000 - i, atSeconds(i * 7 * 3600));
    const auto samples = burnRate.loadSamples();
    ASSERT_EQ(samples.size(), 40);
    // Reading 0 is gone: the history starts with i = 1 (9,999 credits) and ends with i = 40
    // (9,960).
    EXPECT_EQ(samples.constFirst(), (CreditsBurnRate::Sample{atSeconds(7 * 3600), 9'999}));
    EXPECT_EQ(samples.constLast(), (CreditsBurnRate::Sample{atSeconds(40 * 7 * 3600), 9'960}));
}

TEST_F(CreditsBurnRateTest, StoredFormIsSecondsSince2001AndCreditsSortedOnLoad)
{
    // One and a half seconds past the start of 2001, so the stored 1.5 shows both the epoch and
    // that fractions survive.
    const QDateTime at(QDate(2001, 1, 1), QTime(0, 0, 1, 500), Qt::UTC);
    burnRate.record(42, at);
    EXPECT_EQ(stored(), QByteArray(R"([{"at":1.5,"credits":42}])"));

    // Written in any order by an earlier version: read oldest first.
    suites.sharedSuite()->seed(CreditsBurnRate::kSamplesKey,
                               QByteArray(R"([{"at":800000000.25,"credits":5},{"at":700000000,"credits":9}])"));
    const auto samples = burnRate.loadSamples();
    ASSERT_EQ(samples.size(), 2);
    EXPECT_EQ(samples[0].credits, 9);
    EXPECT_EQ(samples[1].at, QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).addMSecs(800'000'000'250));
}

TEST_F(CreditsBurnRateTest, AnUnreadableHistoryCountsAsEmptyUntilTheNextRecording)
{
    // In turn: no JSON, an object in place of the array, missing credits, a time given as text,
    // fractional credits, and a time too large for a date.
    const QByteArray damaged[] = {"not json", R"({"at":1,"credits":2})", R"([{"at":1}])",
                                  R"([{"at":"2026-01-01T00:00:00Z","credits":2}])", R"([{"at":1,"credits":2.5}])",
                                  R"([{"at":1e300,"credits":2}])"};
    for (const QByteArray &bytes : damaged) {
        SCOPED_TRACE(bytes.toStdString());
        suites.sharedSuite()->seed(CreditsBurnRate::kSamplesKey, bytes);
        EXPECT_TRUE(burnRate.loadSamples().isEmpty());
        EXPECT_EQ(burnRate.dailyBurn(kStart), std::nullopt);
        EXPECT_EQ(stored(), bytes); // left alone by reading
        burnRate.record(7, kStart);
        // Only the new reading is there: recording replaces the damaged bytes and does not append
        // to them.
        EXPECT_EQ(burnRate.loadSamples(), (QList<CreditsBurnRate::Sample>{{kStart, 7}}));
    }
}

TEST_F(CreditsBurnRateTest, ResetRemovesTheHistoryAndFallsBackToTheOwnSuite)
{
    record({{atDays(0), 100}, {atDays(1), 50}});
    burnRate.reset();
    EXPECT_FALSE(suites.sharedSuite()->contains(CreditsBurnRate::kSamplesKey));
    // Before the reset these readings gave 50 credits a day, so an empty answer shows that nothing
    // of them is remembered.
    EXPECT_EQ(burnRate.dailyBurn(atDays(1)), std::nullopt);
    EXPECT_EQ(burnRate.daysRemaining(50, atDays(1)), std::nullopt);

    // With the shared suite unavailable, the next recording must land in the standard suite.
    suites.setCannotOpen(kSharedSuiteName);
    burnRate.record(100, atDays(0));
    EXPECT_TRUE(suites.standardSuite()->contains(CreditsBurnRate::kSamplesKey));
    EXPECT_FALSE(suites.sharedSuite()->contains(CreditsBurnRate::kSamplesKey));
}

} // namespace
} // namespace quill::test
