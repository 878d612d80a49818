#include "support/clock/ManualClock.h"
#include "support/log/CapturingLogSink.h"

#include <QCoroTask>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace quill::test {
namespace {

QCoro::Task<int> sleepThenAnswer(Scheduler *scheduler, std::chrono::milliseconds delay, int answer)
{
    co_await scheduler->sleep(delay);
    co_return answer;
}

TEST(ManualClockTest, CoroutineSleepingTenMinutesFinishesWhenVirtualTimeAdvances)
{
    ManualClock clock;
    std::optional<int> result;
    auto task = sleepThenAnswer(&clock, 600s, 42);
    task.then([&](int value) { result = value; });

    clock.advance(599.9);
    EXPECT_FALSE(result.has_value());
    clock.advance(0.1);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, 42);
}

TEST(ManualClockTest, RunsDueWorkInTimeOrderAtItsOwnTime)
{
    ManualClock clock;
    const double start = clock.uptime();
    QList<QPair<QString, double>> ran;
    clock.postAfter(3s, [&] { ran.append({"c", clock.uptime() - start}); });
    clock.postAfter(1s, [&] {
        ran.append({"a", clock.uptime() - start});
        // Work posted while running still runs within the same advance when due.
        clock.postAfter(1s, [&] { ran.append({"b", clock.uptime() - start}); });
    });
    clock.postAfter(1s, [&] { ran.append({"a2", clock.uptime() - start}); });

    clock.advance(10);
    const QList<QPair<QString, double>> expected{{"a", 1}, {"a2", 1}, {"b", 2}, {"c", 3}};
    EXPECT_EQ(ran, expected);
    EXPECT_DOUBLE_EQ(clock.uptime() - start, 10);
}

TEST(ManualClockTest, CancelledWorkNeverRunsAndWallClockFollowsUptime)
{
    ManualClock clock;
    const QDateTime wallStart = clock.now();
    bool ran = false;
    ScheduledWork handle = clock.postAfter(5s, [&] { ran = true; });
    EXPECT_EQ(clock.pendingCount(), 1u);
    handle.cancel();
    EXPECT_EQ(clock.pendingCount(), 0u);
    clock.advance(60);
    EXPECT_FALSE(ran);
    EXPECT_EQ(wallStart.secsTo(clock.now()), 60);
}

TEST(LogTest, RecordsCarryEventAndFieldsInOrder)
{
    ScopedLogCapture capture;
    Logger logger("com.halvoric.quill", "LocalBYOKKeychain");
    logger.error("write failed", {{"error", "Secure storage failed (-25291)."}, {"account", "api-key-v2-ark"}});

    const QList<LogRecord> records = capture->records();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].subsystem, "com.halvoric.quill");
    EXPECT_EQ(records[0].category, "LocalBYOKKeychain");
    EXPECT_EQ(records[0].level, LogLevel::error);
    EXPECT_EQ(records[0].message(), "write failed error=Secure storage failed (-25291). account=api-key-v2-ark");
    EXPECT_EQ(records[0].value("account"), "api-key-v2-ark");
}

} // namespace
} // namespace quill::test
