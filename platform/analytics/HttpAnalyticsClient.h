#pragma once

#include "platform/analytics/AnalyticsClient.h"
#include "platform/clock/Clock.h"
#include "platform/clock/Scheduler.h"
#include "platform/http/HttpTransport.h"
#include "platform/prefs/PreferenceSuite.h"

#include <QString>

#include <chrono>
#include <memory>

namespace quill {

// The analytics client over HTTP. Events wait in memory only and leave in
// batches through `POST <host>/batch`: once 20 wait, or 30 s after the oldest
// was queued. One upload at a time. A batch that failed for a passing reason
// (no answer, 408, 429, 5xx) goes back to the front of the queue and the next
// attempt waits 30 s, then 60 s, ... at most 15 min; a batch the collector
// refuses outright (another 4xx) is dropped, since sending it again cannot
// help. The queue keeps the newest 1,000 events.
//
// Calls are safe from any thread; timers and uploads run on the main thread
// (a call from another thread hands its scheduling to the main thread's
// event loop). The services must outlive the client.
class HttpAnalyticsClient final : public AnalyticsClient {
public:
    // No public collector exists yet: like the other service origins, the
    // shipped default never resolves.
    static inline const QString kDefaultHost = QStringLiteral("https://analytics.quillvane.invalid");
    // The anonymous distinct id, in the program's own preference suite.
    static inline const QString kAnonymousDistinctIDKey = QStringLiteral("analytics_anonymous_distinct_id_v1");

    static constexpr qsizetype kFlushCount = 20;
    static constexpr std::chrono::seconds kFlushAge{30};
    static constexpr qsizetype kMaxQueued = 1000;
    static constexpr qsizetype kMaxBatch = 100;
    static constexpr std::chrono::seconds kFirstRetryDelay{30};
    static constexpr std::chrono::seconds kMaxRetryDelay{15 * 60};
    static constexpr std::chrono::seconds kUploadTimeout{10};

    HttpAnalyticsClient(HttpTransport &transport, Scheduler &scheduler, const Clock &clock, PreferenceSuites &suites);
    ~HttpAnalyticsClient() override;
    HttpAnalyticsClient(const HttpAnalyticsClient &) = delete;
    HttpAnalyticsClient &operator=(const HttpAnalyticsClient &) = delete;

    void setup(AnalyticsConfiguration configuration) override;
    bool isOptedOut() const override;
    void optIn() override;
    void optOut() override;
    void identify(const QString &distinctId) override;
    void reset() override;
    void capture(const QString &event, AnalyticsProperties properties) override;

    // Events waiting, not counting a batch in flight.
    qsizetype queuedCount() const;
    bool isUploading() const;

    // The wait before the next attempt after `failures` failed uploads in a
    // row (at least 1).
    static std::chrono::seconds retryDelay(int failures);

private:
    class State;
    std::shared_ptr<State> m_state;
};

} // namespace quill
