#pragma once

#include <QMap>
#include <QString>

#include <chrono>
#include <optional>

namespace quill {

// The environment the running session starts its services with: the systemd
// user manager's (GNOME runs the IBus daemon as one of its services). What
// the user's environment.d files hold comes into it at the next login.
class SessionEnvironment {
public:
    enum class Status { done, noManager, failed };

    virtual ~SessionEnvironment() = default;
    // The manager's variables; none when no manager answers.
    virtual std::optional<QMap<QString, QString>> variables() = 0;
    virtual Status set(const QString &name, const QString &value) = 0;
    virtual Status unset(const QString &name) = 0;
};

// The user manager (org.freedesktop.systemd1) on the session bus, or on the
// bus at `busAddress`.
class SystemdSessionEnvironment final : public SessionEnvironment {
public:
    explicit SystemdSessionEnvironment(std::optional<QString> busAddress, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    std::optional<QMap<QString, QString>> variables() override;
    Status set(const QString &name, const QString &value) override;
    Status unset(const QString &name) override;

private:
    Status call(const QString &method, const QString &entry);

    QString m_connectionName;
    std::chrono::milliseconds m_timeout;
};

} // namespace quill
