#include "CoalescedWork.h"

namespace quill {

CoalescedWork::CoalescedWork(Scheduler &scheduler, std::chrono::milliseconds period, std::function<void()> work)
    : m_scheduler(scheduler), m_period(period), m_work(std::move(work))
{
}

CoalescedWork::~CoalescedWork()
{
    m_run.cancel();
}

void CoalescedWork::request()
{
    if (m_armed)
        return;
    m_armed = true;
    m_run = m_scheduler.postAfter(m_period, [this] {
        // Disarmed first: a request made by the work itself arms the next run.
        m_armed = false;
        m_work();
    });
}

} // namespace quill
