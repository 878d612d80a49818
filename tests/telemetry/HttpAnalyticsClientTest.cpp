/*
 * Runs the analytics client over the real curl transport against a collector on the loopback
 * interface, with a manual clock in place of real time. A test captures events, moves the clock so
 * that due timers fire, serves the Qt main loop until the upload ends, and then compares what the
 * collector received. Moving the clock can start an upload, but only the main loop carries it to
 * its end, so a test that skips the wait checks too early. Clients within one test share the
 * transport, the clock and the preference suites, and with them the stored anonymous id.
 */
#include "platform/analytics/HttpAnalyticsClient.h"
#include "platform/http/CurlHttpTransport.h"
#include "platform/json/Json.h"
#include "tests/support/analytics/LoopbackAnalyticsCollector.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/http/RunTask.h"
#include "tests/support/log/CapturingLogSink.h"
#include "tests/support/prefs/FakePreferenceSuites.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace quill::test {
namespace {

using namespace std::chrono_literals;

const QString kToken = QStringLiteral("phc_loopback_project_token");
// Checks the 8-4-4-4-12 layout in lower-case hex digits, not the version or variant bits.
const QRegularExpression kLowerUuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));

// The client against the loopback collector over real HTTP, with virtual
// time for its timers.
class HttpAnalyticsClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // waitUntil() serves the application's event loop, so an application object has to exist
        // first.
        ensureCoreApplication();
        client.setup(AnalyticsConfiguration{kToken, collector.host(), {}});
    }

    // Each event carries its number, so order and loss show.
    void captureNumbered(int from, int to)
    {
        for (int n = from; n <= to; ++n)
            client.capture(QStringLiteral("conversion_finished"), {{QStringLiteral("n"), qint64(n)}});
    }

    // Serves the main loop, which drives the transfers, until `done`.
    static bool waitUntil(const std::function<bool()> &done)
    {
        // Measures real time, unlike the manual clock: a transfer that never ends fails the test
        // after ten seconds and does not hang it.
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        // Asked once more, so a condition met during the last pass before the time limit still
        // counts.
        return done();
    }
    // Returns at once when no upload runs. A failed ASSERT leaves only this helper, so the calling
    // test goes on to its own checks.
    void waitForUpload() { ASSERT_TRUE(waitUntil([this] { return !client.isUploading(); })) << "upload did not finish"; }

    // Runs due timers and uploads until nothing is due any more.
    void settle()
    {
        // One pass is not enough, since the end of an upload can make the next batch due at once.
        // The clock stands still here, so a retry timer that lies in the future ends the loop.
        for (;;) {
            clock.runDue();
            if (!client.isUploading())
                return;
            waitForUpload();
        }
    }

    // Keeps the order of the events; one without a number would show as 0.
    static QList<qint64> numbers(const QList<QJsonObject> &events)
    {
        QList<qint64> out;
        for (const QJsonObject &event : events)
            out.append(event.value(QStringLiteral("properties")).toObject().value(QStringLiteral("n")).toInteger());
        return out;
    }
    // Both ends are included.
    static QList<qint64> range(qint64 from, qint64 to)
    {
        QList<qint64> out;
        for (qint64 n = from; n <= to; ++n)
            out.append(n);
        return out;
    }

    // The client is built from the objects above it, so it comes last and is destroyed first.
    LoopbackAnalyticsCollector collector;
    CurlHttpTransport transport;
    ManualClock clock;
    FakePreferenceSuites suites;
    // The same manual clock fills both clock parameters, so timestamps and timers move together.
    HttpAnalyticsClient client{transport, clock, clock, suites};
};

TEST_F(HttpAnalyticsClientTest, TwentyWaitingEventsLeaveAsOneBatchInTheWireFormat)
{
    ScopedLogCapture logs;
    captureNumbered(1, 19);
    // Nothing is due: 19 events are one short of a batch, and no time has passed to make them
    // leave by age.
    settle();
    EXPECT_EQ(collector.batchCount(), 0);
    EXPECT_EQ(client.queuedCount(), 19);

    captureNumbered(20, 20);
    settle();
    const auto batches = collector.batches();
    ASSERT_EQ(batches.size(), 1);
    EXPECT_EQ(batches[0].apiKey, kToken);
    EXPECT_EQ(batches[0].contentType, "application/json");
    EXPECT_EQ(numbers(batches[0].events), range(1, 20));
    EXPECT_EQ(client.queuedCount(), 0);

    const QString anonymousId = *suites.standardSuite()->string(HttpAnalyticsClient::kAnonymousDistinctIDKey);
    EXPECT_TRUE(kLowerUuid.match(anonymousId).hasMatch()) << anonymousId.toStdString();
    QSet<QString> uuids;
    for (const QJsonObject &event : batches[0].events) {
        // QJsonObject returns its keys sorted, hence the alphabetical list; comparing the whole
        // list also rules out extra fields.
        EXPECT_EQ(event.keys(), (QStringList{"distinct_id", "event", "properties", "timestamp", "uuid"}));
        EXPECT_EQ(event.value(QStringLiteral("event")).toString(), QStringLiteral("conversion_finished"));
        EXPECT_EQ(event.value(QStringLiteral("distinct_id")).toString(), anonymousId);
        // The clock has not moved since the captures, so its present time is also theirs.
        EXPECT_EQ(event.value(QStringLiteral("timestamp")).toString(), json::formatInternetDate(clock.now()));
        const QString uuid = event.value(QStringLiteral("uuid")).toString();
        EXPECT_TRUE(kLowerUuid.match(uuid).hasMatch()) << uuid.toStdString();
        uuids.insert(uuid);
    }
    // A set drops duplicates, so 20 entries mean that each event has an id of its own.
    EXPECT_EQ(uuids.size(), 20);
    EXPECT_FALSE(logs->mentions(kToken));
}

TEST_F(HttpAnalyticsClientTest, AFewEventsLeaveThirtySecondsAfterTheOldest)
{
    captureNumbered(1, 1);
    clock.advance(10s);
    captureNumbered(2, 2);
    // This makes 29.999 s since event 1 but only 19.999 s since event 2: the second event must not
    // restart the wait.
    clock.advance(19999ms);
    waitForUpload();
    EXPECT_EQ(collector.batchCount(), 0);

    clock.advance(1ms);
    waitForUpload();
    ASSERT_EQ(collector.batchCount(), 1);
    EXPECT_EQ(numbers(collector.acceptedEvents()), range(1, 2));
    // The 30 s rule starts afresh with the next event.
    captureNumbered(3, 3);
    // Event 3 was captured at the 30 s mark, so 29 s more is one second short of its own wait.
    clock.advance(29s);
    EXPECT_EQ(collector.batchCount(), 1);
    clock.advance(1s);
    waitForUpload();
    EXPECT_EQ(numbers(collector.acceptedEvents()), range(1, 3));
}

TEST_F(HttpAnalyticsClientTest, FailedUploadsRetryTheSameBatchWithDoublingDelay)
{
    // A connection dropped after the request arrived (the collector saw the
    // batch but never answered), then a 500: the batch comes again with the
    // same event ids; only the accepted copy counts. The drop comes first, on
    // a fresh connection, which libcurl never retries by itself.
    collector.answerNext({ScriptedAnswer::closeWithoutAnswer(), ScriptedAnswer::json(500, "{}")});
    captureNumbered(1, 20);
    settle();
    ASSERT_EQ(collector.batchCount(), 1);
    // The failed batch stays in the queue, so its 20 events still count.
    EXPECT_EQ(client.queuedCount(), 20);

    captureNumbered(21, 45); // waits behind the failed batch, even past 20
    settle();
    clock.advance(29999ms);
    waitForUpload();
    EXPECT_EQ(collector.batchCount(), 1);
    // Completes the 30 s wait after the first failure.
    clock.advance(1ms);
    waitForUpload();
    ASSERT_EQ(collector.batchCount(), 2);

    // Second failure: the next attempt waits 60 s.
    clock.advance(59999ms);
    waitForUpload();
    EXPECT_EQ(collector.batchCount(), 2);
    clock.advance(1ms);
    // settle() rather than a single wait, because events may remain after the retried batch and
    // leave in further ones.
    settle();

    const auto batches = collector.batches();
    ASSERT_GE(batches.size(), 3);
    EXPECT_FALSE(batches[0].accepted);
    EXPECT_FALSE(batches[1].accepted);
    // The retry begins with the same 20 events, ids included, and may carry some of those that
    // waited behind them; hence the comparison with its first 20 only.
    EXPECT_EQ(batches[0].events, batches[1].events.mid(0, 20));
    EXPECT_EQ(batches[1].events, batches[2].events);
    // Each number appears once and in order, so the failures neither lost, repeated nor reordered
    // an event.
    EXPECT_EQ(numbers(collector.acceptedEvents()), range(1, 45));
    QSet<QString> uuids;
    for (const QJsonObject &event : collector.acceptedEvents())
        uuids.insert(event.value(QStringLiteral("uuid")).toString());
    EXPECT_EQ(uuids.size(), 45);
    EXPECT_EQ(client.queuedCount(), 0);
}

TEST_F(HttpAnalyticsClientTest, RetryDelayDoublesUpToFifteenMinutes)
{
    // The delay is 30 s doubled for each further failure: the fifth gives 480 s, and the sixth
    // would give 960 s but is capped at 900. The case of 1000 failures shows that so many
    // doublings do not overflow.
    const std::pair<int, std::chrono::seconds> cases[] = {{1, 30s},  {2, 60s},  {3, 120s}, {4, 240s},
                                                          {5, 480s}, {6, 900s}, {7, 900s}, {1000, 900s}};
    for (const auto &[failures, delay] : cases)
        EXPECT_EQ(HttpAnalyticsClient::retryDelay(failures), delay) << failures;
}

TEST_F(HttpAnalyticsClientTest, ABatchTheCollectorRefusesIsDroppedNotRetried)
{
    ScopedLogCapture logs;
    collector.answerNext({ScriptedAnswer::json(400, R"({"error":"bad batch"})")});
    captureNumbered(1, 20);
    settle();
    EXPECT_EQ(client.queuedCount(), 0);
    // An hour is longer than the longest retry delay of 15 minutes, so a retry would have shown up
    // by now.
    clock.advance(3600s);
    waitForUpload();
    EXPECT_EQ(collector.batchCount(), 1);
    ASSERT_EQ(logs->withEvent(QStringLiteral("Analytics batch rejected")).size(), 1);
    EXPECT_EQ(logs->withEvent(QStringLiteral("Analytics batch rejected"))[0].value(QStringLiteral("status")), "400");
}

TEST_F(HttpAnalyticsClientTest, TheQueueKeepsTheNewestThousandAndLogsTheDropped)
{
    ScopedLogCapture logs;
    captureNumbered(1, 1005); // no timer runs meanwhile
    // The five oldest events have made room for the newest; numbers 1 to 5 are missing from the
    // upload below.
    EXPECT_EQ(client.queuedCount(), 1000);
    settle();
    EXPECT_EQ(numbers(collector.acceptedEvents()), range(6, 1005));
    for (const auto &batch : collector.batches())
        EXPECT_LE(batch.events.size(), HttpAnalyticsClient::kMaxBatch);
    const QList<LogRecord> dropped = logs->withEvent(QStringLiteral("Analytics events dropped"));
    // The five losses are reported in one record with their total, not one by one.
    ASSERT_EQ(dropped.size(), 1);
    EXPECT_EQ(dropped[0].value(QStringLiteral("count")), "5");
}

TEST_F(HttpAnalyticsClientTest, OptingOutEmptiesTheQueueAndDiscardsAFailingBatch)
{
    captureNumbered(1, 5);
    client.optOut();
    EXPECT_TRUE(client.isOptedOut());
    EXPECT_EQ(client.queuedCount(), 0);
    captureNumbered(6, 6); // ignored while opted out
    // Well past the 30 s at which the first five events would have left.
    clock.advance(60s);
    waitForUpload();
    EXPECT_EQ(collector.batchCount(), 0);

    // A batch in flight when the user opts out does not come back on failure.
    client.optIn();
    collector.answerNext({ScriptedAnswer::json(503, "{}")});
    captureNumbered(7, 26);
    // Starts the upload of the full batch without serving the main loop, so the transfer is still
    // under way when the opt-out comes.
    clock.runDue();
    ASSERT_TRUE(client.isUploading());
    client.optOut();
    waitForUpload();
    // The 503 would normally keep the batch for a retry; after the opt-out it is discarded.
    EXPECT_EQ(client.queuedCount(), 0);
    clock.advance(3600s);
    EXPECT_EQ(collector.batchCount(), 1);

    client.optIn();
    captureNumbered(27, 27);
    clock.advance(30s);
    waitForUpload();
    // Opting in again brings nothing back: of all the events captured so far, only the new one is
    // accepted.
    EXPECT_EQ(numbers(collector.acceptedEvents()), range(27, 27));
}

TEST_F(HttpAnalyticsClientTest, TheHookSeesEveryEventBeforeItIsQueued)
{
    // A second client, because the fixture's own was already set up without a hook.
    HttpAnalyticsClient hooked(transport, clock, clock, suites);
    hooked.setup(AnalyticsConfiguration{kToken, collector.host(), [](AnalyticsEvent event) -> std::optional<AnalyticsEvent> {
                                            // An empty result drops the event, so it does not
                                            // reach the queue.
                                            if (event.name == u"$identify")
                                                return std::nullopt;
                                            event.properties.remove(QStringLiteral("secret"));
                                            event.properties.insert(QStringLiteral("checked"), true);
                                            return event;
                                        }});
    hooked.capture(QStringLiteral("$identify"), {});
    EXPECT_EQ(hooked.queuedCount(), 0);
    hooked.capture(QStringLiteral("app_opened"), {{QStringLiteral("secret"), QStringLiteral("x")}});
    EXPECT_EQ(hooked.queuedCount(), 1);
    clock.advance(30s);
    ASSERT_TRUE(waitUntil([&] { return !hooked.isUploading(); }));
    const auto events = collector.acceptedEvents();
    ASSERT_EQ(events.size(), 1);
    // Compares the whole object, so it shows both that `secret` is gone and that `checked` was
    // added.
    EXPECT_EQ(events[0].value(QStringLiteral("properties")).toObject(), (QJsonObject{{QStringLiteral("checked"), true}}));
}

TEST_F(HttpAnalyticsClientTest, IdentityAndResetChooseTheDistinctId)
{
    captureNumbered(1, 1);
    client.identify(QStringLiteral("account_abc"));
    captureNumbered(2, 2);
    client.reset();
    captureNumbered(3, 3);
    // All three events wait until now, yet each goes out with the id that applied when it was
    // captured.
    clock.advance(30s);
    waitForUpload();

    const auto events = collector.acceptedEvents();
    ASSERT_EQ(events.size(), 3);
    const auto distinctId = [&](int i) { return events[i].value(QStringLiteral("distinct_id")).toString(); };
    const QString stored = *suites.standardSuite()->string(HttpAnalyticsClient::kAnonymousDistinctIDKey);
    EXPECT_TRUE(kLowerUuid.match(distinctId(0)).hasMatch());
    EXPECT_EQ(distinctId(1), QStringLiteral("account_abc"));
    EXPECT_TRUE(kLowerUuid.match(distinctId(2)).hasMatch());
    // A reset makes a new anonymous id and does not return to the one used before identify().
    EXPECT_NE(distinctId(2), distinctId(0));
    EXPECT_EQ(stored, distinctId(2));

    // Another client of the same program keeps the stored anonymous id.
    HttpAnalyticsClient restarted(transport, clock, clock, suites);
    restarted.setup(AnalyticsConfiguration{kToken, collector.host(), {}});
    restarted.capture(QStringLiteral("app_opened"), {});
    // The fixture's client has an empty queue by now, so the fourth event can only come from the
    // restarted one.
    clock.advance(30s);
    ASSERT_TRUE(waitUntil([&] { return !restarted.isUploading(); }));
    ASSERT_EQ(collector.acceptedEvents().size(), 4);
    EXPECT_EQ(collector.acceptedEvents()[3].value(QStringLiteral("distinct_id")).toString(), stored);
}

TEST_F(HttpAnalyticsClientTest, CapturesFromAnotherThreadUploadFromTheMainThread)
{
    std::thread worker([this] { captureNumbered(1, 20); });
    // Joined first, so that all 20 captures are finished before the main thread takes them over.
    worker.join();
    QCoreApplication::processEvents(); // the hand-over to the main thread
    settle();
    EXPECT_EQ(numbers(collector.acceptedEvents()), range(1, 20));
}

TEST_F(HttpAnalyticsClientTest, NothingLeavesBeforeSetUpAndAnUnusableHostIsNeverUsed)
{
    HttpAnalyticsClient fresh(transport, clock, clock, suites);
    fresh.capture(QStringLiteral("app_opened"), {});
    // An event captured before setup() is discarded, not kept for later.
    EXPECT_EQ(fresh.queuedCount(), 0);

    // Events would be stranded (not http) or sent in clear (plain http to
    // another machine): the client keeps to its default host instead.
    for (const char *host : {"ftp://collector.example", "http://collector.example", "https://user@collector.example",
                             "collector.example"}) {
        // A new capture for each host, so the count of one below belongs to that host alone.
        ScopedLogCapture logs;
        HttpAnalyticsClient refused(transport, clock, clock, suites);
        // No event is captured afterwards, so nothing is sent to the default host the client falls
        // back to.
        refused.setup(AnalyticsConfiguration{kToken, QString::fromUtf8(host), {}});
        EXPECT_EQ(logs->withEvent(QStringLiteral("Analytics host unusable")).size(), 1) << host;
    }
}

} // namespace
} // namespace quill::test
