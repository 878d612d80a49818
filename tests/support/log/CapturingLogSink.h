#pragma once

#include "platform/log/Log.h"

#include <QList>

#include <memory>
#include <mutex>

namespace quill::test {

// Collects every log record while it is installed; restores standard error
// when the scope ends.
class CapturingLogSink final : public LogSink {
public:
    void write(const LogRecord &record) override;
    QList<LogRecord> records() const;
    QList<LogRecord> withEvent(const QString &event) const;
    // True when any record's message or field contains `text` (used to prove
    // that secrets never reach the log).
    bool mentions(const QString &text) const;
    void clear();

private:
    mutable std::mutex m_mutex;
    QList<LogRecord> m_records;
};

class ScopedLogCapture {
public:
    ScopedLogCapture();
    ~ScopedLogCapture();
    CapturingLogSink &sink() { return *m_sink; }
    CapturingLogSink *operator->() { return m_sink.get(); }

private:
    std::shared_ptr<CapturingLogSink> m_sink;
};

} // namespace quill::test
