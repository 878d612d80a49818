#pragma once

#include "platform/analytics/AnalyticsClient.h"

#include <QList>
#include <QString>

#include <mutex>
#include <optional>

namespace quill::test {

// One call made on the recording client, in order.
struct AnalyticsCall {
    enum class Kind { setup, optIn, optOut, identify, reset, capture };
    Kind kind = Kind::setup;
    QString name;                   // capture: the event; identify: the id
    AnalyticsProperties properties; // capture: as the client would queue it
    bool operator==(const AnalyticsCall &) const = default;
};

// A stand-in for the analytics client that records every call and keeps the
// state the callers read (set up, opted out). A capture runs the configured
// before-send hook like the real client and records what would be queued;
// `captured()` lists those events. Thread-safe.
class RecordingAnalyticsClient final : public AnalyticsClient {
public:
    void setup(AnalyticsConfiguration configuration) override
    {
        std::lock_guard lock(m_mutex);
        m_calls.append({AnalyticsCall::Kind::setup, configuration.host, {}});
        m_configurations.append(std::move(configuration));
    }
    bool isOptedOut() const override
    {
        std::lock_guard lock(m_mutex);
        return m_optedOut;
    }
    void optIn() override { setOptedOut(false, AnalyticsCall::Kind::optIn); }
    void optOut() override { setOptedOut(true, AnalyticsCall::Kind::optOut); }
    void identify(const QString &distinctId) override
    {
        std::lock_guard lock(m_mutex);
        m_calls.append({AnalyticsCall::Kind::identify, distinctId, {}});
    }
    void reset() override
    {
        std::lock_guard lock(m_mutex);
        m_calls.append({AnalyticsCall::Kind::reset, {}, {}});
    }
    void capture(const QString &event, AnalyticsProperties properties) override
    {
        std::lock_guard lock(m_mutex);
        std::optional<AnalyticsEvent> kept = AnalyticsEvent{event, std::move(properties)};
        if (!m_configurations.isEmpty() && m_configurations.constLast().beforeSend)
            kept = m_configurations.constLast().beforeSend(std::move(*kept));
        if (kept)
            m_calls.append({AnalyticsCall::Kind::capture, kept->name, kept->properties});
    }

    // --- scripting and inspection ---

    void setOptedOutState(bool optedOut)
    {
        std::lock_guard lock(m_mutex);
        m_optedOut = optedOut;
    }
    QList<AnalyticsCall> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    QList<AnalyticsCall> calls(AnalyticsCall::Kind kind) const
    {
        QList<AnalyticsCall> matching;
        for (const AnalyticsCall &call : calls())
            if (call.kind == kind)
                matching.append(call);
        return matching;
    }
    QList<AnalyticsCall> captured() const { return calls(AnalyticsCall::Kind::capture); }
    QList<AnalyticsConfiguration> configurations() const
    {
        std::lock_guard lock(m_mutex);
        return m_configurations;
    }
    void clearCalls()
    {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
    }

private:
    void setOptedOut(bool optedOut, AnalyticsCall::Kind kind)
    {
        std::lock_guard lock(m_mutex);
        m_optedOut = optedOut;
        m_calls.append({kind, {}, {}});
    }

    mutable std::mutex m_mutex;
    QList<AnalyticsCall> m_calls;
    QList<AnalyticsConfiguration> m_configurations;
    bool m_optedOut = false;
};

} // namespace quill::test
