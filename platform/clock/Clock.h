#pragma once

#include <QDateTime>

#include <chrono>

namespace quill {

// Where time comes from. Uptime is monotonic (for intervals and time-outs);
// wall time is for dates that are stored or exchanged.
class Clock {
public:
    virtual ~Clock() = default;
    // Time since an arbitrary fixed point; never goes backwards.
    virtual std::chrono::nanoseconds uptime() const = 0;
    // Wall-clock time in UTC.
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    std::chrono::nanoseconds uptime() const override;
    QDateTime now() const override;
};

} // namespace quill
