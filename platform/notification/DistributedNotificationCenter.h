#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace quill {

// Stops its handler when dropped.
class NotificationObservation {
public:
    virtual ~NotificationObservation() = default;
};

// Notifications between the processes of the user's session: a name and no
// payload. The application posts one after it saved changed settings; the
// input method re-reads what it needs on it.
class DistributedNotificationCenter {
public:
    virtual ~DistributedNotificationCenter() = default;

    // Tells every observer of `name` in the session, this process included.
    virtual void post(const QString &name) = 0;
    // Calls `handler` on this thread each time `name` (compared exactly) is
    // posted, until the observation is dropped.
    [[nodiscard]] virtual std::unique_ptr<NotificationObservation> observe(const QString &name,
                                                                           std::function<void()> handler) = 0;
};

} // namespace quill
