// GLib comes before any Qt header: Qt's `signals` keyword would clash with
// GIO's declarations.
#include <gio/gio.h>

#include "platform/inputsources/ibus/IbusActiveEngineWatch.h"

#include "platform/inputsources/IbusAddressFile.h"
#include "platform/log/Log.h"
#include "platform/log/Loggers.h"

namespace quill {

IbusActiveEngineWatch::IbusActiveEngineWatch(QProcessEnvironment environment, IbusDaemonControl &daemon,
                                             IbusDaemonWatch *daemons)
    : m_environment(std::move(environment)), m_daemon(daemon), m_daemons(daemons)
{
}

IbusActiveEngineWatch::~IbusActiveEngineWatch()
{
    disconnect();
}

std::optional<QString> IbusActiveEngineWatch::engine()
{
    follow();
    return m_engine;
}

void IbusActiveEngineWatch::onChanged(QObject *context, std::function<void()> changed)
{
    follow();
    m_changed.add(context, std::move(changed));
}

void IbusActiveEngineWatch::follow()
{
    if (m_following)
        return;
    m_following = true;
    if (m_daemons) {
        m_daemons->onStarted(&m_lifetime, [this] { connectToDaemon(); });
        m_daemons->onStopped(&m_lifetime, [this] {
            disconnect();
            tell(std::nullopt);
        });
    }
    connectToDaemon();
}

void IbusActiveEngineWatch::connectToDaemon()
{
    disconnect();
    const std::optional<QString> address = IbusAddressFile::clientAddress(m_environment);
    if (!address) {
        tell(std::nullopt);
        return;
    }
    GError *error = nullptr;
    m_connection = g_dbus_connection_new_for_address_sync(
        address->toUtf8().constData(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (error) {
        logs::inputSources().info(QStringLiteral("ibusNotAnswering"), {{QStringLiteral("reason"), QString::fromUtf8(error->message)}});
        g_error_free(error);
    }
    if (m_connection) {
        // A daemon that ends closes the connection: what it ran is no longer known.
        g_signal_connect(m_connection, "closed", G_CALLBACK(&IbusActiveEngineWatch::closed), this);
        // Subscribed before the engine is read: a switch in between shows in one of them.
        m_subscription = g_dbus_connection_signal_subscribe(m_connection, nullptr, "org.freedesktop.IBus",
                                                            "GlobalEngineChanged", "/org/freedesktop/IBus", nullptr,
                                                            G_DBUS_SIGNAL_FLAGS_NONE, &signalled, this, nullptr);
    }
    tell(m_connection ? m_daemon.globalEngine() : std::nullopt);
}

void IbusActiveEngineWatch::disconnect()
{
    if (!m_connection)
        return;
    g_signal_handlers_disconnect_by_data(m_connection, this);
    g_dbus_connection_signal_unsubscribe(m_connection, m_subscription);
    m_subscription = 0;
    g_object_unref(m_connection);
    m_connection = nullptr;
}

void IbusActiveEngineWatch::signalled(GDBusConnection *, const char *, const char *, const char *, const char *,
                                      GVariant *parameters, void *self)
{
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)")))
        return;
    const char *name = nullptr;
    g_variant_get(parameters, "(&s)", &name);
    static_cast<IbusActiveEngineWatch *>(self)->tell(QString::fromUtf8(name));
}

void IbusActiveEngineWatch::closed(GDBusConnection *, int, GError *, void *self)
{
    auto *watch = static_cast<IbusActiveEngineWatch *>(self);
    watch->disconnect();
    watch->tell(std::nullopt);
}

void IbusActiveEngineWatch::tell(std::optional<QString> engine)
{
    if (engine == m_engine)
        return;
    m_engine = std::move(engine);
    logs::inputSources().info(QStringLiteral("activeEngine"), {{QStringLiteral("engine"), m_engine.value_or(QStringLiteral("-"))}});
    m_changed.tell();
}

} // namespace quill
