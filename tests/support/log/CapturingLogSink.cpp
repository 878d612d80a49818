/*
 * Keeps log records in a list behind a mutex, for tests to search. ScopedLogCapture installs such
 * a sink when built and uninstalls it when destroyed.
 */
#include "CapturingLogSink.h"

namespace quill::test {

void CapturingLogSink::write(const LogRecord &record)
{
    std::lock_guard lock(m_mutex);
    m_records.append(record);
}

QList<LogRecord> CapturingLogSink::records() const
{
    std::lock_guard lock(m_mutex);
    return m_records;
}

QList<LogRecord> CapturingLogSink::withEvent(const QString &event) const
{
    QList<LogRecord> out;
    // Loops over the copy that records() makes under the lock; locking here too would deadlock, as
    // the mutex is not recursive.
    for (const LogRecord &r : records())
        if (r.event == event)
            out.append(r);
    return out;
}

bool CapturingLogSink::mentions(const QString &text) const
{
    for (const LogRecord &r : records())
        if (r.message().contains(text))
            return true;
    return false;
}

void CapturingLogSink::clear()
{
    std::lock_guard lock(m_mutex);
    m_records.clear();
}

ScopedLogCapture::ScopedLogCapture() : m_sink(std::make_shared<CapturingLogSink>())
{
    setLogSink(m_sink);
}

ScopedLogCapture::~ScopedLogCapture()
{
    setLogSink(nullptr);
}

} // namespace quill::test
