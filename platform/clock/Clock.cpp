#include "Clock.h"

#include <QElapsedTimer>

namespace quill {

double SystemClock::uptime() const
{
    // QElapsedTimer's monotonic reference is shared by the whole process.
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<double>(started.nsecsElapsed()) / 1e9;
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

SystemClock &SystemClock::instance()
{
    static SystemClock clock;
    return clock;
}

} // namespace quill
