#include "Scheduler.h"

#include <QCoreApplication>
#include <QTimer>

namespace quill {

ScheduledWork QtScheduler::postAfter(std::chrono::milliseconds delay, std::function<void()> work)
{
    auto cancelled = std::make_shared<bool>(false);
    QTimer::singleShot(delay, QCoreApplication::instance(), [cancelled, work = std::move(work)] {
        if (!*cancelled) {
            *cancelled = true;
            work();
        }
    });
    return ScheduledWork(cancelled);
}

QtScheduler &QtScheduler::instance()
{
    static QtScheduler scheduler;
    return scheduler;
}

} // namespace quill
