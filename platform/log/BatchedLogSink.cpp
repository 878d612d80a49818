#include "BatchedLogSink.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace quill {

void BatchedLogSink::write(const LogRecord &record)
{
    std::lock_guard lock(m_mutex);
    m_pending.append({record, QDateTime::currentDateTimeUtc()});
    if (record.level >= LogLevel::error || m_pending.size() >= kMaxPending) {
        deliverPending();
        return;
    }
    if (m_flushPosted)
        return;
    QCoreApplication *application = QCoreApplication::instance();
    std::weak_ptr<BatchedLogSink> sink = weak_from_this();
    if (!application || sink.expired()) {
        deliverPending();
        return;
    }
    m_flushPosted = true;
    const auto flushLater = [sink] {
        QTimer::singleShot(kDelay, QCoreApplication::instance(), [sink] {
            if (const std::shared_ptr<BatchedLogSink> alive = sink.lock())
                alive->flush();
        });
    };
    // A timer starts on the application's thread only.
    if (QThread::currentThread() == application->thread())
        flushLater();
    else
        QMetaObject::invokeMethod(application, flushLater, Qt::QueuedConnection);
}

void BatchedLogSink::flush()
{
    std::lock_guard lock(m_mutex);
    deliverPending();
}

void BatchedLogSink::deliverPending()
{
    m_flushPosted = false;
    if (m_pending.isEmpty())
        return;
    const QList<Entry> entries = std::exchange(m_pending, {});
    deliver(entries);
}

} // namespace quill
