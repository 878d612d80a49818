#pragma once

#include "platform/notification/DistributedNotificationCenter.h"

#include <QDBusConnection>

namespace quill {

// Notifications as one D-Bus signal on the session bus:
// com.halvoric.quillvane.DistributedNotifications.Posted(s name) from the
// path /com/halvoric/quillvane/DistributedNotifications, the name as its one
// argument (a D-Bus member name cannot hold the dashes of ours). Without a
// bus, posting and observing are logged and do nothing else.
class DBusNotificationCenter final : public DistributedNotificationCenter {
public:
    static constexpr char kPath[] = "/com/halvoric/quillvane/DistributedNotifications";
    static constexpr char kInterface[] = "com.halvoric.quillvane.DistributedNotifications";
    static constexpr char kSignal[] = "Posted";

    // `connection`: the session bus in the programs.
    explicit DBusNotificationCenter(QDBusConnection connection);
    ~DBusNotificationCenter() override;
    DBusNotificationCenter(const DBusNotificationCenter &) = delete;
    DBusNotificationCenter &operator=(const DBusNotificationCenter &) = delete;

    void post(const QString &name) override;
    std::unique_ptr<NotificationObservation> observe(const QString &name, std::function<void()> handler) override;

private:
    class Receiver;
    QDBusConnection m_connection;
    std::unique_ptr<Receiver> m_receiver;
};

} // namespace quill
