#pragma once

#include "platform/clock/Clock.h"
#include "platform/clock/Scheduler.h"
#include "shared/telemetry/NetworkTelemetrySample.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <expected>
#include <functional>

namespace quill {

// Why a batch did not leave: the name of the failure's type, for the log.
struct TelemetryFlushFailure {
    QString errorType;
    bool operator==(const TelemetryFlushFailure &) const = default;
};

// How a batch of samples leaves the process (the control-plane client's
// telemetry upload in the programs).
using NetworkTelemetryFlush =
    std::function<QCoro::Task<std::expected<void, TelemetryFlushFailure>>(QList<NetworkTelemetrySample>)>;

// Collects the samples of this process and uploads them in small batches:
// once 10 wait, or when a new sample arrives more than 60 s after the oldest
// waiting one; at most 50 per upload. A main-thread object. Uploads start from
// the scheduler, so `record` never waits for one; a failed batch is dropped,
// never sent again.
class NetworkTelemetryReporter {
public:
    static constexpr qsizetype kFlushCount = 10;
    static constexpr std::chrono::seconds kMaxWait{60};
    static constexpr qsizetype kMaxBatch = 50;

    NetworkTelemetryReporter(NetworkTelemetryFlush flush, const Clock &clock, Scheduler &scheduler);

    void record(NetworkTelemetrySample sample);

    qsizetype pendingCount() const { return m_pending.size(); }
    // The samples waiting for an upload, oldest first.
    QList<NetworkTelemetrySample> pendingSamples() const;

private:
    struct Pending {
        NetworkTelemetrySample sample;
        std::chrono::nanoseconds recordedUptime;
    };

    void startUpload();

    NetworkTelemetryFlush m_flush;
    const Clock &m_clock;
    Scheduler &m_scheduler;
    QList<Pending> m_pending;
};

} // namespace quill
