#include "support/clock/ManualClock.h"
#include "support/log/CapturingLogSink.h"

#include <QCoreApplication>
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

TEST(ManualClockTest, SmallStepsLandExactlyOnDeadlinesAndEqualDeadlinesKeepPostingOrder)
{
    ManualClock clock;
    const QDateTime wallStart = clock.now();
    QStringList ran;
    clock.postAfter(3ms, [&] { ran.append("posted first"); });
    clock.advance(0.001);
    clock.postAfter(2ms, [&] { ran.append("posted second"); }); // due at the same 3 ms
    clock.advance(0.002);
    EXPECT_EQ(ran, (QStringList{"posted first", "posted second"}));

    // Ten steps of 0.1 s reach a 1 s deadline.
    clock.postAfter(1000ms, [&] { ran.append("one second"); });
    for (int i = 0; i < 10; ++i)
        clock.advance(0.1);
    EXPECT_EQ(ran.size(), 3);

    // Work that advances the clock itself: uptime never goes backwards.
    clock.postAfter(1s, [&] { clock.advance(5); });
    const double before = clock.uptime();
    clock.advance(1);
    EXPECT_DOUBLE_EQ(clock.uptime() - before, 6);
    EXPECT_EQ(wallStart.msecsTo(clock.now()), 7003);
}

// The Qt scheduler's delays: one at or below zero runs at the next turn of the
// event loop; one beyond QTimer's int range must not wrap round to "now".
TEST(QtSchedulerTest, DelaysOutsideTheTimerRangeNeitherGetLostNorRunEarly)
{
    int argc = 1;
    char name[] = "platform_clock_test";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const struct {
        std::chrono::milliseconds delay;
        bool runsAtOnce;
    } cases[] = {
        {0ms, true},
        {-5ms, true},
        {std::chrono::milliseconds(qint64(1) << 32), false}, // wraps to 0 as an int
        {std::chrono::milliseconds(-(qint64(1) << 32) + 1), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.delay.count());
        bool ran = false;
        const ScheduledWork work = QtScheduler::instance().postAfter(c.delay, [&ran] { ran = true; });
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(ran, c.runsAtOnce);
        work.cancel(); // the long one must not touch `ran` later
    }

    // Cancelled before the loop turns: never runs.
    bool ran = false;
    QtScheduler::instance().postAfter(0ms, [&ran] { ran = true; }).cancel();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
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
