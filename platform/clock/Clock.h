#pragma once

#include <QDateTime>

namespace quill {

// Where time comes from. Uptime is monotonic (for intervals and time-outs);
// wall time is for dates that are stored or exchanged.
class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since an arbitrary fixed point; never goes backwards.
    virtual double uptime() const = 0;
    // Wall-clock time in UTC.
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    double uptime() const override;
    QDateTime now() const override;
    static SystemClock &instance();
};

} // namespace quill
