#pragma once

#include "platform/log/Log.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>
#include <mutex>

class QCoreApplication;

namespace quill {

// A sink whose records go out from the main thread's event loop, in one batch
// kDelay after the first of them: a line logged inside a key call costs a
// copy there, and its writing waits until the call has been answered. The
// delay keeps the writing out of a key's way: a field reports its text just
// before it passes a key, and a write at the next turn of the loop would run
// between the two. An error or a fault goes out at once, after every record
// before it, and so does a batch that has grown to kMaxPending records. A
// sink that no shared pointer owns, or a process without an application
// object, sends every record at once.
//
// Records may come from any thread; they go out in the order they came.
class BatchedLogSink : public LogSink, public std::enable_shared_from_this<BatchedLogSink> {
public:
    static constexpr qsizetype kMaxPending = 256;
    static constexpr std::chrono::milliseconds kDelay{20};

    void write(const LogRecord &record) final;
    // Sends the records still waiting.
    void flush();

protected:
    struct Entry {
        LogRecord record;
        QDateTime time; // when it was logged
    };

    // A derived sink calls flush() in its own destructor: what waits goes
    // out through `deliver`, which is gone once this class's destructor runs.
    ~BatchedLogSink() override;

    // Sends `entries`, oldest first; called with the sink's lock held.
    virtual void deliver(const QList<Entry> &entries) = 0;

private:
    void deliverPending();
    // On the application's thread, with the lock held.
    void startFlushTimer(QCoreApplication &application);

    std::mutex m_mutex;
    QList<Entry> m_pending;
    bool m_flushPosted = false;
    // Owned by the application, so gone with it.
    QPointer<QTimer> m_timer;
};

} // namespace quill
