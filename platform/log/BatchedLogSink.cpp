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
    const std::weak_ptr<BatchedLogSink> sink = weak_from_this();
    if (!application || sink.expired()) {
        deliverPending();
        return;
    }
    m_flushPosted = true;
    // A timer starts on the application's thread only.
    if (QThread::currentThread() == application->thread())
        startFlushTimer(*application);
    else
        QMetaObject::invokeMethod(application, [sink] {
            if (const std::shared_ptr<BatchedLogSink> alive = sink.lock()) {
                std::lock_guard lock(alive->m_mutex);
                if (QCoreApplication *application = QCoreApplication::instance(); application && alive->m_flushPosted)
                    alive->startFlushTimer(*application);
            }
        }, Qt::QueuedConnection);
}

BatchedLogSink::~BatchedLogSink()
{
    if (m_timer)
        m_timer->deleteLater();
}

// One timer for the sink's life, made on the first batch: making a timer
// object for every batch cost the first line of each one tens of
// microseconds, inside the key call that logged it.
void BatchedLogSink::startFlushTimer(QCoreApplication &application)
{
    if (!m_timer) {
        m_timer = new QTimer(&application);
        m_timer->setSingleShot(true);
        m_timer->setInterval(kDelay);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [sink = weak_from_this()] {
            if (const std::shared_ptr<BatchedLogSink> alive = sink.lock())
                alive->flush();
        });
    }
    m_timer->start();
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
