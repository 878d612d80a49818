/*
 * Reads and changes the environment of the systemd user manager through blocking D-Bus calls. The
 * object keeps only a connection name and looks the connection up at each use; if it is not
 * connected, no message is sent. Reading fetches the manager's whole list and splits it into a
 * map, while setting and unsetting share one path that sends a single entry. Error replies that
 * mean there is no manager go unlogged; other errors are logged.
 */
#include "platform/session/SessionEnvironment.h"

#include "platform/log/Log.h"
#include "platform/log/Loggers.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace quill {

namespace {

const QString kService = QStringLiteral("org.freedesktop.systemd1");
const QString kPath = QStringLiteral("/org/freedesktop/systemd1");
const QString kManagerInterface = QStringLiteral("org.freedesktop.systemd1.Manager");

// Errors that say there is no user manager to talk to, as opposed to one
// that refused. Without systemd the bus may still try to start one from a
// service file and fail to ("Spawn" errors).
bool meansNoManager(const QDBusMessage &reply)
{
    const QString name = reply.errorName();
    return name == u"org.freedesktop.DBus.Error.ServiceUnknown" || name == u"org.freedesktop.DBus.Error.NameHasNoOwner"
        || name == u"org.freedesktop.DBus.Error.Disconnected" || name == u"org.freedesktop.DBus.Error.NoServer"
        || name.startsWith(u"org.freedesktop.DBus.Error.Spawn.");
}

// Logs the operation and the D-Bus error name, but not the variable concerned or its value.
void logFailure(const QString &operation, const QDBusMessage &reply)
{
    logs::session().error(QStringLiteral("sessionEnvironmentFailed"),
                          {{QStringLiteral("operation"), operation}, {QStringLiteral("error"), reply.errorName()}});
}

} // namespace

SystemdSessionEnvironment::SystemdSessionEnvironment(std::optional<QString> busAddress, std::chrono::milliseconds timeout)
    : m_timeout(timeout)
{
    if (!busAddress) {
        m_connectionName = QDBusConnection::sessionBus().name();
        return;
    }
    // The address is part of the name, so objects made for different buses don't share a
    // connection.
    m_connectionName = QStringLiteral("quill-session-environment-") + *busAddress;
    // The outcome isn't looked at here: a failed connection shows later, when `isConnected()` is
    // false at a call.
    QDBusConnection::connectToBus(*busAddress, m_connectionName);
}

std::optional<QMap<QString, QString>> SystemdSessionEnvironment::variables()
{
    QDBusConnection bus(m_connectionName);
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kManagerInterface << QStringLiteral("Environment");
    // Holds up the calling thread until the reply or the time-out, 5 s by default.
    const QDBusMessage reply = bus.call(get, QDBus::Block, int(m_timeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        if (!meansNoManager(reply))
            logFailure(QStringLiteral("read"), reply);
        return std::nullopt;
    }
    // `Get` returns its value wrapped in a D-Bus variant, which has to be opened before the string
    // list can be read.
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    if (!value.canConvert<QStringList>())
        return std::nullopt;
    QMap<QString, QString> variables;
    for (const QString &entry : value.toStringList()) {
        // Splits at the first equals sign, so `A=b=c` gives `A` the value `b=c`, and `A=` an empty
        // one. An entry with no name or no equals sign is skipped.
        const qsizetype equals = entry.indexOf(u'=');
        if (equals > 0)
            variables.insert(entry.left(equals), entry.mid(equals + 1));
    }
    return variables;
}

SessionEnvironment::Status SystemdSessionEnvironment::set(const QString &name, const QString &value)
{
    return call(QStringLiteral("SetEnvironment"), name + u'=' + value);
}

SessionEnvironment::Status SystemdSessionEnvironment::unset(const QString &name)
{
    return call(QStringLiteral("UnsetEnvironment"), name);
}

// `entry` is `NAME=value` for setting and the bare name for unsetting. Any reply that is not an
// error counts as done.
SessionEnvironment::Status SystemdSessionEnvironment::call(const QString &method, const QString &entry)
{
    QDBusConnection bus(m_connectionName);
    if (!bus.isConnected())
        return Status::noManager;
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kManagerInterface, method);
    // Both methods take an array of strings, hence a list of one.
    message << QStringList{entry};
    const QDBusMessage reply = bus.call(message, QDBus::Block, int(m_timeout.count()));
    if (reply.type() == QDBusMessage::ReplyMessage)
        return Status::done;
    if (meansNoManager(reply))
        return Status::noManager;
    logFailure(method, reply);
    return Status::failed;
}

} // namespace quill
