/*
 * Drives the telemetry reporter with a hand-moved clock and a fake flush operation, and checks
 * when samples are grouped into a batch, in what order, and what happens when an upload fails. A
 * recorded sample joins a pending list, which is taken whole when it reaches ten samples or when a
 * new one arrives more than sixty seconds after the oldest. The flush then waits on the scheduler,
 * so a test must call runDue() before it looks for a batch in FlushLog.
 */
#include "shared/telemetry/NetworkTelemetryReporter.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/log/CapturingLogSink.h"

#include <gtest/gtest.h>

#include <optional>

namespace quill::test {
namespace {

using namespace std::chrono_literals;

// What the reporter handed to its flush operation.
struct FlushLog {
    // One entry per flush call in call order, failed calls included.
    QList<QList<NetworkTelemetrySample>> batches;
    // Stays in force until reset, so each flush fails while it holds a value.
    std::optional<TelemetryFlushFailure> failWith;
};

// The batch is taken by value, so the coroutine frame owns it. The log is a bare pointer and must
// outlive any flush still waiting on the scheduler.
QCoro::Task<std::expected<void, TelemetryFlushFailure>> recordingFlush(FlushLog *log, QList<NetworkTelemetrySample> batch)
{
    // Appended before the failure check, so tests can count a failed upload too.
    log->batches.append(std::move(batch));
    if (log->failWith)
        co_return std::unexpected(*log->failWith);
    co_return {};
}

// The number goes into both host and duration, so comparing lists also checks order: sample(3) has
// host gw3.example.test and 3 ms.
NetworkTelemetrySample sample(int n)
{
    NetworkTelemetrySample s;
    s.kind = QStringLiteral("inference");
    s.route = QStringLiteral("managed");
    s.host = QStringLiteral("gw%1.example.test").arg(n);
    s.totalMilliseconds = n;
    return s;
}

// Both ends are included: samples(1, 10) gives ten samples.
QList<NetworkTelemetrySample> samples(int from, int to)
{
    QList<NetworkTelemetrySample> list;
    for (int n = from; n <= to; ++n)
        list.append(sample(n));
    return list;
}

class NetworkTelemetryReporterTest : public ::testing::Test {
protected:
    // Clock and log must stay above the reporter: members are destroyed in reverse order, so the
    // reporter goes before what it uses.
    ManualClock clock;
    FlushLog log;
    NetworkTelemetryReporter reporter{[this](QList<NetworkTelemetrySample> batch) { return recordingFlush(&log, std::move(batch)); },
                                      clock, clock};
};

TEST_F(NetworkTelemetryReporterTest, TheTenthSampleUploadsAllTenOldestFirst)
{
    // Nine samples five seconds apart leave the clock at 45 s, so age cannot trigger the upload
    // and only the count is tested.
    for (int n = 1; n <= 9; ++n) {
        reporter.record(sample(n));
        clock.advance(5s);
    }
    EXPECT_TRUE(log.batches.isEmpty());
    EXPECT_EQ(reporter.pendingCount(), 9);

    reporter.record(sample(10));
    // Taken off the list at once; the upload itself starts from the scheduler.
    EXPECT_EQ(reporter.pendingCount(), 0);
    EXPECT_TRUE(log.batches.isEmpty());
    clock.runDue();
    ASSERT_EQ(log.batches.size(), 1);
    EXPECT_EQ(log.batches[0], samples(1, 10));

    // The next samples start a fresh list.
    reporter.record(sample(11));
    clock.runDue();
    EXPECT_EQ(log.batches.size(), 1);
    EXPECT_EQ(reporter.pendingCount(), 1);
}

TEST_F(NetworkTelemetryReporterTest, ASampleMoreThanSixtySecondsAfterTheOldestUploadsThemAll)
{
    struct Case {
        const char *name;
        std::chrono::milliseconds gap;
        bool uploads;
    };
    // The limit is strict: at 60000 ms both samples stay pending, at 60001 ms both go.
    const Case cases[] = {{"exactly 60 s", 60s, false}, {"60.001 s", 60001ms, true}, {"61 s", 61s, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Hides the fixture's members so that each case starts with an empty list.
        ManualClock clock;
        FlushLog log;
        NetworkTelemetryReporter reporter([&log](QList<NetworkTelemetrySample> batch) { return recordingFlush(&log, std::move(batch)); },
                                          clock, clock);
        reporter.record(sample(1));
        clock.advance(c.gap);
        reporter.record(sample(2));
        clock.runDue();
        if (c.uploads) {
            ASSERT_EQ(log.batches.size(), 1);
            EXPECT_EQ(log.batches[0], samples(1, 2));
        } else {
            EXPECT_TRUE(log.batches.isEmpty());
            EXPECT_EQ(reporter.pendingCount(), 2);
        }
    }
}

TEST_F(NetworkTelemetryReporterTest, AStaleListWaitsForTheNextSample)
{
    // No timer: samples are looked at only when another one arrives.
    reporter.record(sample(1));
    clock.advance(3600s);
    EXPECT_TRUE(log.batches.isEmpty());
    reporter.record(sample(2));
    clock.runDue();
    EXPECT_EQ(log.batches.size(), 1);
}

TEST_F(NetworkTelemetryReporterTest, AFailedUploadIsLoggedAndItsSamplesAreNeverSentAgain)
{
    ScopedLogCapture logs;
    log.failWith = TelemetryFlushFailure{QStringLiteral("HttpError")};
    for (int n = 1; n <= 10; ++n)
        reporter.record(sample(n));
    clock.runDue();
    ASSERT_EQ(log.batches.size(), 1);

    const QList<LogRecord> failed = logs->withEvent(QStringLiteral("telemetryFlush=failed"));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0].level, LogLevel::debug);
    EXPECT_EQ(failed[0].category, QStringLiteral("Network"));
    EXPECT_EQ(failed[0].message(), QStringLiteral("telemetryFlush=failed errorType=HttpError"));

    // With flushing working again, a kept failed batch would show up as samples 1 to 10 ahead of
    // 11 to 20.
    log.failWith.reset();
    for (int n = 11; n <= 20; ++n)
        reporter.record(sample(n));
    clock.runDue();
    ASSERT_EQ(log.batches.size(), 2);
    EXPECT_EQ(log.batches[1], samples(11, 20));
}

} // namespace
} // namespace quill::test
