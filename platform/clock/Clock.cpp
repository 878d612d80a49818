#include "Clock.h"

#include <QElapsedTimer>

namespace quill {

std::chrono::nanoseconds SystemClock::uptime() const
{
    // QElapsedTimer's monotonic reference is shared by the whole process.
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return std::chrono::nanoseconds(started.nsecsElapsed());
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

} // namespace quill
