#pragma once

#include "platform/clock/Clock.h"
#include "platform/clock/Scheduler.h"

#include <QDateTime>

#include <chrono>
#include <functional>
#include <map>

namespace quill::test {

// Virtual time for tests: both the clock and the scheduler. Nothing happens
// until the test calls `advance`, which moves time forward and runs the work
// that falls due, in time order (posting order for equal times).
class ManualClock final : public Clock, public Scheduler {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC));

    std::chrono::nanoseconds uptime() const override { return m_uptime; }
    QDateTime now() const override;
    ScheduledWork postAfter(std::chrono::microseconds delay, std::function<void()> work) override;

    // Moves time forward by `step`, running each due item at its own time.
    void advance(std::chrono::nanoseconds step);
    // Runs work that is already due without moving time.
    void runDue() { advance(std::chrono::nanoseconds::zero()); }
    // Moves the wall clock alone (a user changing the system time).
    void setWallTime(const QDateTime &time);
    std::size_t pendingCount() const;

private:
    struct Item {
        std::function<void()> work;
        std::shared_ptr<bool> cancelled;
    };
    // Whole nanoseconds, so that steps such as 1 ms + 2 ms land exactly on a
    // 3 ms deadline and equal deadlines keep their posting order.
    static constexpr std::chrono::nanoseconds kStart = std::chrono::seconds(1000);
    std::chrono::nanoseconds m_uptime = kStart;
    QDateTime m_wallAtZero;
    qint64 m_wallOffsetMs = 0;
    std::multimap<std::chrono::nanoseconds, Item> m_queue;
};

} // namespace quill::test
