#include "Scheduler.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace quill {

namespace {

using std::chrono::milliseconds;

// QTimer takes an int of milliseconds: a negative delay is refused (the work
// would never run) and a longer one wraps. A delay past the longest timer is
// waited for in steps; one at or below zero runs at the next turn of the loop.
void postStep(milliseconds delay, std::shared_ptr<bool> cancelled, std::function<void()> work)
{
    constexpr milliseconds longest(std::numeric_limits<int>::max());
    const milliseconds step = std::clamp(delay, milliseconds::zero(), longest);
    const milliseconds remaining = delay - step;
    QTimer::singleShot(step, QCoreApplication::instance(),
                       [cancelled = std::move(cancelled), work = std::move(work), remaining]() mutable {
                           if (*cancelled)
                               return;
                           if (remaining > milliseconds::zero()) {
                               postStep(remaining, std::move(cancelled), std::move(work));
                               return;
                           }
                           *cancelled = true;
                           work();
                       });
}

} // namespace

ScheduledWork QtScheduler::postAfter(std::chrono::milliseconds delay, std::function<void()> work)
{
    auto cancelled = std::make_shared<bool>(false);
    postStep(delay, cancelled, std::move(work));
    return ScheduledWork(cancelled);
}

QtScheduler &QtScheduler::instance()
{
    static QtScheduler scheduler;
    return scheduler;
}

} // namespace quill
