// Tools run from the event loop: their output drained, their environment
// changed, their time-out on the scheduler.

#include "platform/process/ProcessRunner.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/http/RunTask.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace quill {
namespace {

using test::ManualClock;

class ProcessRunnerTest : public ::testing::Test {
protected:
    void SetUp() override { test::ensureCoreApplication(); }

    // Serves the event loop until the tool's result arrives (or 20 s pass).
    ProcessResult wait(QFuture<ProcessResult> future)
    {
        // Measures real time, independent of the fixture's ManualClock, so a tool that never ends
        // cannot hang the test.
        QElapsedTimer waited;
        waited.start();
        while (!future.isFinished() && waited.elapsed() < 20'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        EXPECT_TRUE(future.isFinished());
        // The runner lets its process go through the event loop.
        QCoreApplication::processEvents();
        // Plain processEvents leaves deferred deletions pending outside a running event loop, so
        // they are sent explicitly, to every object.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Calling result() on an unfinished future would block, so a failed wait returns a default
        // result instead.
        return future.isFinished() ? future.result() : ProcessResult{};
    }
    ProcessResult run(ProcessRequest request) { return wait(runner.run(std::move(request))); }

    // Declared before the runner because members are constructed in order and the runner takes the
    // clock in its constructor.
    ManualClock clock;
    QtProcessRunner runner{clock};
};

TEST_F(ProcessRunnerTest, ExitStatusAndBothOutputs)
{
    // Standard error is merged into the same output, and a nonzero status still counts as exited,
    // though not as succeeded.
    const ProcessResult result = run({QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo out; echo err >&2; exit 3")}, {}});
    EXPECT_EQ(result.outcome, ProcessResult::Outcome::exited);
    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_EQ(result.output, "out\nerr\n");
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(result.summary(), QStringLiteral("exited 3"));
}

TEST_F(ProcessRunnerTest, OutputBeyondThePipeIsDrainedAndCapped)
{
    // A tool blocks once its pipe is full, so reaching a successful exit after 4,000,000 bytes
    // shows that reading continued beyond the cap.
    const ProcessResult result = run({QStringLiteral("head"), {QStringLiteral("-c"), QStringLiteral("4000000"), QStringLiteral("/dev/zero")}, {}});
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.output.size(), ProcessResult::kMaxOutput);
}

TEST_F(ProcessRunnerTest, EnvironmentChangesApplyToTheToolOnly)
{
    qputenv("QUILL_PROCESS_TEST_DROPPED", "present");
    // std::nullopt removes a variable from the tool's environment. The shell form ${NAME-unset}
    // prints "unset" only when the variable is absent, so an empty value would not pass.
    const ProcessResult result = run({QStringLiteral("sh"),
                                      {QStringLiteral("-c"), QStringLiteral("echo \"$QUILL_SET|${QUILL_PROCESS_TEST_DROPPED-unset}\"")},
                                      {{QStringLiteral("QUILL_SET"), QStringLiteral("a b")}, {QStringLiteral("QUILL_PROCESS_TEST_DROPPED"), std::nullopt}}});
    EXPECT_EQ(result.output, "a b|unset\n");
    EXPECT_EQ(qgetenv("QUILL_PROCESS_TEST_DROPPED"), "present");
}

TEST_F(ProcessRunnerTest, MissingProgramAndTimeOut)
{
    EXPECT_EQ(run({QStringLiteral("/nonexistent/quill-tool"), {}, {}}).outcome, ProcessResult::Outcome::failedToStart);

    // The sleep outlasts the 20 real seconds that wait() allows, so only the manual clock can end
    // this run in time. Advancing by exactly the limit also checks that the time-out fires at the
    // boundary, not just after it.
    QFuture<ProcessResult> future = runner.run({QStringLiteral("sleep"), {QStringLiteral("60")}, {}, std::chrono::seconds(20)});
    QCoreApplication::processEvents();
    clock.advance(std::chrono::seconds(20));
    const ProcessResult result = wait(future);
    EXPECT_EQ(result.outcome, ProcessResult::Outcome::timedOut);
    EXPECT_EQ(result.summary(), QStringLiteral("timedOut"));
}

} // namespace
} // namespace quill
