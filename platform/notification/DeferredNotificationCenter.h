#pragma once

#include "platform/notification/DistributedNotificationCenter.h"

#include <functional>
#include <memory>
#include <vector>

namespace quill {

// A notification centre that reaches the session only from `connect()` on:
// observations made before wait and are handed to the real centre then, so
// that making an observer costs nothing at a program's start (the session
// bus's connection and a subscription are milliseconds on the main thread).
// A notification posted by another process before `connect()` is not seen:
// the caller reads what it observes for right after connecting. Posting
// connects at once. Main thread only.
class DeferredNotificationCenter final : public DistributedNotificationCenter {
public:
    // `connectedCenter` makes (or finds) the real centre; called once.
    explicit DeferredNotificationCenter(std::function<DistributedNotificationCenter &()> connectedCenter);
    ~DeferredNotificationCenter() override;

    // Makes the real centre and hands it every observation still held.
    void connect();

    void post(const QString &name) override;
    [[nodiscard]] std::unique_ptr<NotificationObservation> observe(const QString &name,
                                                                   std::function<void()> handler) override;

private:
    struct Waiting;

    std::function<DistributedNotificationCenter &()> m_connectedCenter;
    DistributedNotificationCenter *m_center = nullptr;
    std::vector<std::weak_ptr<Waiting>> m_waiting;
};

} // namespace quill
