#include "platform/cancel/RequestGuard.h"
#include "platform/clock/CoalescedWork.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/log/CapturingLogSink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QCoroTask>

#include <gtest/gtest.h>

#include <tuple>

using namespace std::chrono_literals;

namespace quill::test {
namespace {

QCoro::Task<int> sleepThenAnswer(Scheduler *scheduler, std::chrono::milliseconds delay, int answer)
{
    const CancellationToken uncancelled;
    co_await scheduler->sleep(delay, uncancelled);
    co_return answer;
}

QCoro::Task<bool> sleepFor(Scheduler *scheduler, std::chrono::milliseconds delay, CancellationToken cancellation)
{
    co_return co_await scheduler->sleep(delay, std::move(cancellation));
}

// A burst of requests runs the work once, a period after the first; a stream
// that never pauses still runs it once per period; a request made by the
// work arms the next run; a dropped one runs nothing.
TEST(CoalescedWorkTest, ABurstRunsOnceAndAStreamOncePerPeriod)
{
    ManualClock clock;
    int runs = 0;
    std::optional<CoalescedWork> work;
    work.emplace(clock, 100ms, [&] { ++runs; });
    for (int i = 0; i < 20000; ++i)
        work->request();
    clock.advance(99ms);
    EXPECT_EQ(runs, 0);
    clock.advance(1ms);
    EXPECT_EQ(runs, 1);
    clock.advance(1s);
    EXPECT_EQ(runs, 1);

    for (int ms = 0; ms < 1000; ++ms) {
        work->request();
        clock.advance(1ms);
    }
    EXPECT_EQ(runs, 11);

    work.emplace(clock, 100ms, [&] {
        if (++runs < 13)
            work->request();
    });
    work->request();
    clock.advance(1s);
    EXPECT_EQ(runs, 13);

    work->request();
    work.reset();
    clock.advance(1s);
    EXPECT_EQ(runs, 13);
}

TEST(ManualClockTest, CoroutineSleepingTenMinutesFinishesWhenVirtualTimeAdvances)
{
    ManualClock clock;
    std::optional<int> result;
    auto task = sleepThenAnswer(&clock, 600s, 42);
    task.then([&](int value) { result = value; });

    clock.advance(599900ms);
    EXPECT_FALSE(result.has_value());
    clock.advance(100ms);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, 42);
}

TEST(ManualClockTest, RunsDueWorkInTimeOrderAtItsOwnTime)
{
    ManualClock clock;
    const std::chrono::nanoseconds start = clock.uptime();
    QList<QPair<QString, std::chrono::nanoseconds>> ran;
    clock.postAfter(3s, [&] { ran.append({"c", clock.uptime() - start}); });
    clock.postAfter(1s, [&] {
        ran.append({"a", clock.uptime() - start});
        // Work posted while running still runs within the same advance when due.
        clock.postAfter(1s, [&] { ran.append({"b", clock.uptime() - start}); });
    });
    clock.postAfter(1s, [&] { ran.append({"a2", clock.uptime() - start}); });

    clock.advance(10s);
    const QList<QPair<QString, std::chrono::nanoseconds>> expected{{"a", 1s}, {"a2", 1s}, {"b", 2s}, {"c", 3s}};
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(clock.uptime() - start, 10s);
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
    clock.advance(60s);
    EXPECT_FALSE(ran);
    EXPECT_EQ(wallStart.secsTo(clock.now()), 60);
}

TEST(ManualClockTest, SmallStepsLandExactlyOnDeadlinesAndEqualDeadlinesKeepPostingOrder)
{
    ManualClock clock;
    const QDateTime wallStart = clock.now();
    QStringList ran;
    clock.postAfter(3ms, [&] { ran.append("posted first"); });
    clock.advance(1ms);
    clock.postAfter(2ms, [&] { ran.append("posted second"); }); // due at the same 3 ms
    clock.advance(2ms);
    EXPECT_EQ(ran, (QStringList{"posted first", "posted second"}));

    // Ten steps of 100 ms reach a 1 s deadline.
    clock.postAfter(1000ms, [&] { ran.append("one second"); });
    for (int i = 0; i < 10; ++i)
        clock.advance(100ms);
    EXPECT_EQ(ran.size(), 3);

    // Work that advances the clock itself: uptime never goes backwards.
    clock.postAfter(1s, [&] { clock.advance(5s); });
    const std::chrono::nanoseconds before = clock.uptime();
    clock.advance(1s);
    EXPECT_EQ(clock.uptime() - before, 6s);
    EXPECT_EQ(wallStart.msecsTo(clock.now()), 7003);
}

// A cancelled sleep resumes with false at the next turn (never inside
// cancel), leaves no timer behind, and later cancels change nothing.
TEST(ManualClockTest, CancelledSleepResumesSoonAfterWithFalse)
{
    ManualClock clock;
    CancellationToken cancellation;
    std::optional<bool> elapsed;
    auto task = sleepFor(&clock, 600s, cancellation);
    task.then([&](bool value) { elapsed = value; });

    clock.advance(1s);
    cancellation.cancel();
    EXPECT_FALSE(elapsed.has_value());
    clock.runDue();
    ASSERT_TRUE(elapsed.has_value());
    EXPECT_FALSE(*elapsed);
    EXPECT_EQ(clock.pendingCount(), 0u);
    cancellation.cancel();
    clock.advance(600s);
}

TEST(ManualClockTest, SleepOnAnAlreadyCancelledTokenDoesNotWaitAndAFinishedOneIgnoresLaterCancels)
{
    ManualClock clock;
    CancellationToken cancelled;
    cancelled.cancel();
    std::optional<bool> first;
    auto skipped = sleepFor(&clock, 5s, cancelled);
    skipped.then([&](bool value) { first = value; });
    EXPECT_EQ(first, false);

    // One token shared by two waits: the finished one no longer listens.
    CancellationToken shared;
    std::optional<bool> shortWait, longWait;
    auto a = sleepFor(&clock, 1s, shared);
    a.then([&](bool value) { shortWait = value; });
    auto b = sleepFor(&clock, 10s, shared);
    b.then([&](bool value) { longWait = value; });
    clock.advance(1s);
    EXPECT_EQ(shortWait, true);
    shared.cancel();
    clock.runDue();
    EXPECT_EQ(shortWait, true);
    EXPECT_EQ(longWait, false);
}

TEST(CancellationTokenTest, EveryRegisteredCallbackRunsOnceAndDroppedOnesNever)
{
    CancellationToken token;
    int first = 0, second = 0, dropped = 0;
    CancellationRegistration a = token.onCancel([&] { ++first; });
    CancellationRegistration b = token.onCancel([&] { ++second; });
    {
        CancellationRegistration gone = token.onCancel([&] { ++dropped; });
    }
    const CancellationToken copy = token;
    copy.cancel();
    token.cancel();
    EXPECT_TRUE(token.isCancelled());
    EXPECT_EQ(std::tuple(first, second, dropped), std::tuple(1, 1, 0));

    int late = 0;
    CancellationRegistration afterwards = token.onCancel([&] { ++late; });
    EXPECT_EQ(late, 1); // at once: the token already fired
    EXPECT_FALSE(CancellationToken().isCancelled());
}

TEST(RequestGuardTest, OnlyTheNewestTicketOfALiveGuardIsCurrent)
{
    auto guard = std::make_unique<RequestGuard>();
    const RequestTicket first = guard->begin();
    EXPECT_TRUE(first.isCurrent());
    EXPECT_FALSE(first.cancellation().isCancelled());

    const RequestTicket second = guard->begin();
    EXPECT_FALSE(first.isCurrent());
    EXPECT_TRUE(first.cancellation().isCancelled());
    EXPECT_TRUE(second.isCurrent());

    guard->reset();
    EXPECT_FALSE(second.isCurrent());
    EXPECT_TRUE(second.cancellation().isCancelled());

    const RequestTicket third = guard->begin();
    EXPECT_TRUE(third.isCurrent());
    guard.reset(); // the page or controller went away
    EXPECT_FALSE(third.isCurrent());
    EXPECT_TRUE(third.cancellation().isCancelled());
}

// The Qt scheduler's delays: one at or below zero runs at the next turn of the
// event loop; one beyond QTimer's int range must not wrap round to "now".
TEST(QtSchedulerTest, DelaysOutsideTheTimerRangeNeitherGetLostNorRunEarly)
{
    int argc = 1;
    char name[] = "platform_clock_test";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QtScheduler scheduler;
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
        const ScheduledWork work = scheduler.postAfter(c.delay, [&ran] { ran = true; });
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(ran, c.runsAtOnce);
        work.cancel(); // the long one must not touch `ran` later
    }

    // Cancelled before the loop turns: never runs.
    bool ran = false;
    scheduler.postAfter(0ms, [&ran] { ran = true; }).cancel();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);

    // A delay with a part below a millisecond waits on a timer of its own:
    // it runs once, not before its time, and not at all once cancelled.
    for (const std::chrono::microseconds delay : {std::chrono::microseconds(300), std::chrono::microseconds(1500)}) {
        SCOPED_TRACE(delay.count());
        int runs = 0;
        int cancelledRuns = 0;
        const auto posted = std::chrono::steady_clock::now();
        std::chrono::steady_clock::time_point ranAt;
        scheduler.postAfter(delay, [&] {
            ++runs;
            ranAt = std::chrono::steady_clock::now();
        });
        scheduler.postAfter(delay, [&cancelledRuns] { ++cancelledRuns; }).cancel();
        QElapsedTimer waited;
        waited.start();
        while (runs == 0 && waited.elapsed() < 5'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        // Both timers have fired by now; the loop turns once more for the cancelled one.
        QCoreApplication::processEvents();
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(cancelledRuns, 0);
        EXPECT_GE(ranAt - posted, delay);
    }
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
