#pragma once

#include "platform/prefs/PreferenceSuite.h"

#include <QDateTime>
#include <QList>

#include <chrono>
#include <optional>

namespace quill {

// How fast the user spends credits, estimated from the balances the
// application saw over the last weeks, and how many days the balance lasts at
// that rate. The history lives in the shared suite (the application's own
// suite when that cannot be opened) and is read afresh by every operation.
// Used on the application's main thread only.
class CreditsBurnRate {
public:
    // One balance reading. Stored as {"at": seconds since 2001-01-01 UTC
    // (with fraction), "credits": integer}.
    struct Sample {
        QDateTime at;
        qint64 credits = 0;
        bool operator==(const Sample &) const = default;
    };

    struct DailyBurn {
        double creditsPerDay = 0;
        int windowDays = 1; // the observed window in whole days, at least 1
        bool operator==(const DailyBurn &) const = default;
    };

    static inline const QString kSamplesKey = QStringLiteral("credits_balance_samples");
    static constexpr std::chrono::seconds kMaxSampleAge{45 * 24 * 3600};
    static constexpr std::chrono::seconds kCoalesceInterval{6 * 3600};
    static constexpr qsizetype kMaxSamples = 40;
    static constexpr std::chrono::seconds kMinimumSpan{24 * 3600};
    static constexpr int kMaxDaysRemaining = 60;

    explicit CreditsBurnRate(PreferenceSuites &suites) : m_suites(suites) {}

    // Adds a reading (or replaces the newest one when that is under 6 hours
    // old), dropping readings more than 45 days older and keeping 40 at most.
    void record(qint64 balance, const QDateTime &at) const;
    void reset() const;
    // None without at least a day of readings and at least one credit spent.
    std::optional<DailyBurn> dailyBurn(const QDateTime &asOf) const;
    // Whole days the balance lasts at the current rate, only within 1...60.
    std::optional<int> daysRemaining(qint64 balance, const QDateTime &asOf) const;

    // The stored history, oldest first; empty when absent or unreadable.
    QList<Sample> loadSamples() const;
    void saveSamples(const QList<Sample> &samples) const;

private:
    std::shared_ptr<PreferenceSuite> suite() const;

    PreferenceSuites &m_suites;
};

} // namespace quill
