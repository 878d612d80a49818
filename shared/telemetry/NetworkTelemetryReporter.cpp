/*
 * Buffers samples with their arrival uptime and hands them to the flush function in batches. Only
 * a new sample triggers an upload; no timer runs, so a few samples may wait until the next one
 * arrives.
 */
#include "NetworkTelemetryReporter.h"

#include "platform/log/Log.h"
#include "platform/log/Loggers.h"

#include <algorithm>

namespace quill {

namespace {

using std::chrono::nanoseconds;

// Both parameters are taken by value: the coroutine keeps its own copies, which outlive the
// scheduled lambda once the upload suspends.
QCoro::Task<void> uploadBatch(NetworkTelemetryFlush flush, QList<NetworkTelemetrySample> batch)
{
    const auto result = co_await flush(std::move(batch));
    if (!result)
        logs::network().debug(QStringLiteral("telemetryFlush=failed"),
                              {{QStringLiteral("errorType"), result.error().errorType}});
}

} // namespace

NetworkTelemetryReporter::NetworkTelemetryReporter(NetworkTelemetryFlush flush, const Clock &clock, Scheduler &scheduler)
    : m_flush(std::move(flush)), m_clock(clock), m_scheduler(scheduler)
{
}

void NetworkTelemetryReporter::record(NetworkTelemetrySample sample)
{
    const nanoseconds now = m_clock.uptime();
    m_pending.append({std::move(sample), now});
    // The sample just appended makes `constFirst` valid. A wait of exactly 60 s does not yet
    // trigger an upload.
    if (m_pending.size() < kFlushCount && now - m_pending.constFirst().recordedUptime <= kMaxWait)
        return;
    startUpload();
}

QList<NetworkTelemetrySample> NetworkTelemetryReporter::pendingSamples() const
{
    QList<NetworkTelemetrySample> samples;
    samples.reserve(m_pending.size());
    for (const Pending &pending : m_pending)
        samples.append(pending.sample);
    return samples;
}

void NetworkTelemetryReporter::startUpload()
{
    // Taken out of the list before anything is sent: each sample leaves once.
    const qsizetype count = std::min(m_pending.size(), kMaxBatch);
    QList<NetworkTelemetrySample> batch;
    batch.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        batch.append(std::move(m_pending[i].sample));
    m_pending.remove(0, count);
    // The task captures a copy of the flush function instead of `this`, so it does not depend on
    // the reporter still existing.
    m_scheduler.postAfter(std::chrono::milliseconds::zero(),
                          [flush = m_flush, batch = std::move(batch)]() mutable { uploadBatch(flush, std::move(batch)); });
}

} // namespace quill
