#include "Scheduler.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/timerfd.h>
#include <unistd.h>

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

// QTimer and the loop's poll count whole milliseconds: a delay with a part
// below a millisecond waits on a timer descriptor of its own instead of
// being rounded up. Without one it is rounded up after all.
void postPrecise(std::chrono::microseconds delay, std::shared_ptr<bool> cancelled, std::function<void()> work)
{
    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    itimerspec due{};
    due.it_value.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(delay).count();
    due.it_value.tv_nsec = std::chrono::nanoseconds(delay % std::chrono::seconds(1)).count();
    if (timer < 0 || timerfd_settime(timer, 0, &due, nullptr) != 0) {
        if (timer >= 0)
            close(timer);
        postStep(std::chrono::ceil<milliseconds>(delay), std::move(cancelled), std::move(work));
        return;
    }
    auto *notifier = new QSocketNotifier(timer, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [notifier, timer, cancelled = std::move(cancelled), work = std::move(work)] {
                         notifier->setEnabled(false);
                         notifier->deleteLater();
                         close(timer);
                         if (std::exchange(*cancelled, true))
                             return;
                         work();
                     });
}

} // namespace

ScheduledWork QtScheduler::postAfter(std::chrono::microseconds delay, std::function<void()> work)
{
    auto cancelled = std::make_shared<bool>(false);
    if (delay > std::chrono::microseconds::zero() && delay % milliseconds(1) != std::chrono::microseconds::zero())
        postPrecise(delay, cancelled, std::move(work));
    else
        postStep(std::chrono::duration_cast<milliseconds>(delay), cancelled, std::move(work));
    return ScheduledWork(cancelled);
}

// Shared by the timer and the cancellation, so that whichever comes first
// resumes the coroutine and the other finds it done.
struct Scheduler::SleepAwaiter::State {
    std::coroutine_handle<> handle;
    bool resumed = false;
    bool elapsed = false;
    ScheduledWork timer;
    CancellationRegistration onCancel;

    void resume(bool fullDelay)
    {
        if (resumed)
            return;
        resumed = true;
        elapsed = fullDelay;
        timer.cancel();
        handle.resume();
    }
};

Scheduler::SleepAwaiter Scheduler::sleep(std::chrono::microseconds delay, CancellationToken cancellation)
{
    return SleepAwaiter(*this, delay, std::move(cancellation));
}

Scheduler::SleepAwaiter::SleepAwaiter(Scheduler &scheduler, std::chrono::microseconds delay,
                                      CancellationToken cancellation)
    : m_scheduler(scheduler), m_delay(delay), m_cancellation(std::move(cancellation))
{
}

void Scheduler::SleepAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    m_state = std::make_shared<State>();
    m_state->handle = handle;
    m_state->timer = m_scheduler.postAfter(m_delay, [state = m_state] { state->resume(true); });
    // Weak: a token that outlives the wait must not keep the coroutine's state.
    std::weak_ptr<State> weak = m_state;
    Scheduler *scheduler = &m_scheduler;
    m_state->onCancel = m_cancellation.onCancel([weak, scheduler] {
        if (const auto state = weak.lock())
            scheduler->postAfter(std::chrono::milliseconds::zero(), [state] { state->resume(false); });
    });
}

bool Scheduler::SleepAwaiter::await_resume()
{
    if (!m_state)
        return false; // cancelled before the wait
    m_state->onCancel.reset();
    return m_state->elapsed;
}

} // namespace quill
