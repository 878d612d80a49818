#pragma once

#include "platform/clock/Scheduler.h"

#include <chrono>
#include <functional>

namespace quill {

// Work that a burst of requests runs once: the first request arms it to run
// `period` later, and the requests until then join that run. A stream of
// requests that never stops still runs it, once per period at most, so no
// sender can fill the thread with it. Main thread only; dropping it cancels a
// run still armed.
class CoalescedWork {
public:
    CoalescedWork(Scheduler &scheduler, std::chrono::milliseconds period, std::function<void()> work);
    ~CoalescedWork();
    CoalescedWork(const CoalescedWork &) = delete;
    CoalescedWork &operator=(const CoalescedWork &) = delete;

    void request();
    bool isArmed() const { return m_armed; }

private:
    Scheduler &m_scheduler;
    std::chrono::milliseconds m_period;
    std::function<void()> m_work;
    ScheduledWork m_run;
    bool m_armed = false;
};

} // namespace quill
