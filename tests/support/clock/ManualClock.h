#pragma once

#include "platform/clock/Clock.h"
#include "platform/clock/Scheduler.h"

#include <QDateTime>

#include <functional>
#include <map>

namespace quill::test {

// Virtual time for tests: both the clock and the scheduler. Nothing happens
// until the test calls `advance`, which moves time forward and runs the work
// that falls due, in time order (posting order for equal times).
class ManualClock final : public Clock, public Scheduler {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC));

    double uptime() const override { return m_uptime; }
    QDateTime now() const override;
    ScheduledWork postAfter(std::chrono::milliseconds delay, std::function<void()> work) override;

    // Moves time forward by `seconds`, running each due item at its own time.
    void advance(double seconds);
    // Runs work that is already due without moving time.
    void runDue() { advance(0); }
    // Moves the wall clock alone (a user changing the system time).
    void setWallTime(const QDateTime &time);
    std::size_t pendingCount() const;

private:
    struct Item {
        std::function<void()> work;
        std::shared_ptr<bool> cancelled;
    };
    double m_uptime = 1000.0;
    QDateTime m_wallAtZero;
    double m_wallOffset = 0;
    std::multimap<double, Item> m_queue;
};

} // namespace quill::test
