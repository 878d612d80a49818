/*
 * Checks that a wait for a text change ends as true after a report, and as false at its deadline,
 * on withdrawal or when the waiters are destroyed. The manual clock stands in for the event loop:
 * settled waits resume when the test runs what is due.
 */
#include "platform/ime/TextChangeWaiters.h"

#include "tests/support/clock/ManualClock.h"

#include <QCoroTask>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace quill::test {
namespace {

QCoro::Task<bool> awaitChange(TextChangeWaiters *waiters, std::chrono::milliseconds deadline)
{
    co_return co_await waiters->wait(deadline);
}

// No value means still waiting, as distinct from false, which is a wait that ended unchanged.
struct Outcome {
    std::optional<bool> value;
};

// The continuation writes through the reference, so the outcome must outlive the wait; the
// deadline test therefore declares its outcomes outside the waiters' block.
void start(TextChangeWaiters &waiters, std::chrono::milliseconds deadline, Outcome &outcome)
{
    awaitChange(&waiters, deadline).then([&outcome](bool changed) { outcome.value = changed; });
}

TEST(TextChangeWaitersTest, ReportEndsEveryPendingWaitOnceAndResumesFromTheEventLoop)
{
    ManualClock clock;
    TextChangeWaiters waiters(clock);
    Outcome first, second;
    start(waiters, 200ms, first);
    start(waiters, 200ms, second);

    waiters.notifyChanged();
    EXPECT_FALSE(first.value) << "resumed inside the reporting call";
    clock.runDue();
    EXPECT_EQ(first.value, true);
    EXPECT_EQ(second.value, true);

    // The deadline of a settled wait does nothing; a later report settles nothing twice.
    clock.advance(1s);
    waiters.notifyChanged();
    clock.runDue();
    EXPECT_EQ(first.value, true);
}

TEST(TextChangeWaitersTest, DeadlineAndWithdrawalEndWaitsAsUnchanged)
{
    ManualClock clock;
    Outcome timed, cancelled, destroyed;
    {
        TextChangeWaiters waiters(clock);
        start(waiters, 300ms, timed);
        clock.advance(299ms);
        EXPECT_FALSE(timed.value);
        clock.advance(1ms);
        EXPECT_EQ(timed.value, false);

        start(waiters, 300ms, cancelled);
        waiters.cancelAll();
        clock.runDue();
        EXPECT_EQ(cancelled.value, false);

        start(waiters, 300ms, destroyed);
    }
    // The waiters are gone by now, yet the wait they ended still resumes from the clock.
    clock.runDue();
    EXPECT_EQ(destroyed.value, false);
}

} // namespace
} // namespace quill::test
