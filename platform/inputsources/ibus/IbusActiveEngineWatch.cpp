// GLib comes before any Qt header: Qt's `signals` keyword would clash with
// GIO's declarations.
#include <gio/gio.h>

#include "platform/inputsources/ibus/IbusActiveEngineWatch.h"

#include "platform/inputsources/IbusAddressFile.h"
#include "platform/log/Log.h"
#include "platform/log/Loggers.h"

#include <QTimer>

namespace quill {

IbusActiveEngineWatch::IbusActiveEngineWatch(QProcessEnvironment environment, IbusDaemonWatch *daemons,
                                             std::chrono::milliseconds bound)
    : m_environment(std::move(environment)), m_daemons(daemons), m_bound(bound)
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
            forget();
            tell(std::nullopt);
        });
    }
    connectToDaemon();
}

void IbusActiveEngineWatch::connectToDaemon()
{
    forget();
    const std::optional<QString> address = IbusAddressFile::clientAddress(m_environment);
    if (!address) {
        tell(std::nullopt);
        return;
    }
    attach(QPointer<QObject>(&m_lifetime), this, m_attempt, *address);
}

QCoro::Task<void> IbusActiveEngineWatch::attach(QPointer<QObject> lifetime, IbusActiveEngineWatch *self, quint64 attempt,
                                                QString address)
{
    const std::chrono::milliseconds bound = self->m_bound;
    IbusDaemonAnswer<IbusConnection> connection = co_await IbusConnector::connect(address, bound);
    if (!lifetime || attempt != self->m_attempt)
        co_return;
    if (!connection) {
        self->unanswered(connection.error());
        co_return;
    }
    // Held apart from the watch's own reference, which a daemon's end may drop meanwhile.
    const IbusConnection held(G_DBUS_CONNECTION(g_object_ref(connection->get())));
    self->subscribe(*std::move(connection));
    const IbusDaemonAnswer<IbusVariant> engine = co_await IbusConnector::property(held.get(), "GlobalEngine", bound);
    if (!lifetime || attempt != self->m_attempt)
        co_return;
    if (engine)
        self->tell(IbusConnector::engineName(engine->get()));
    else
        self->unanswered(engine.error());
}

// A daemon that runs no engine refuses the reading; one that is silent now
// (stopped, swamped) may answer later, and is asked again a bound later.
void IbusActiveEngineWatch::unanswered(IbusDaemonFailure failure)
{
    tell(std::nullopt);
    if (failure != IbusDaemonFailure::notAnswering)
        return;
    disconnect();
    QTimer::singleShot(m_bound, &m_lifetime, [this, attempt = m_attempt] {
        if (attempt == m_attempt)
            connectToDaemon();
    });
}

void IbusActiveEngineWatch::subscribe(IbusConnection connection)
{
    m_connection = connection.release();
    // A daemon that ends closes the connection: what it ran is no longer known.
    g_signal_connect(m_connection, "closed", G_CALLBACK(&IbusActiveEngineWatch::closed), this);
    // Subscribed before the engine is read: a switch in between shows in one of them.
    m_subscription = g_dbus_connection_signal_subscribe(m_connection, nullptr, "org.freedesktop.IBus", "GlobalEngineChanged",
                                                        "/org/freedesktop/IBus", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                        &signalled, this, nullptr);
}

// Drops the connection and whatever is under way for the one before.
void IbusActiveEngineWatch::forget()
{
    ++m_attempt;
    disconnect();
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
