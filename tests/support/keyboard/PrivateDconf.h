#pragma once

// GLib before Qt: its headers use names that Qt defines as macros.
#include <gio/gio.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>

namespace quill::test {

// GNOME's settings as a session keeps them, for the desktop tests: a session
// bus (dbus-daemon) and the dconf service on it, both of the test's own, with
// the settings file under `configFolder` and the service's shared memory
// under `runtimeFolder`. Its clients are programs given environment(). The
// service can be stopped (an overloaded session) and both killed with the
// session; a new one then starts on the same folders, as the next session
// does. Stopped when dropped.
class PrivateDconf {
public:
    PrivateDconf(QString configFolder, QString runtimeFolder)
        : m_configFolder(std::move(configFolder)), m_runtimeFolder(std::move(runtimeFolder))
    {
    }
    ~PrivateDconf() { stop(); }
    PrivateDconf(const PrivateDconf &) = delete;
    PrivateDconf &operator=(const PrivateDconf &) = delete;

    // Starts the bus, then the service on it; whether both came up.
    bool start()
    {
        m_bus.setProcessEnvironment(environment(QProcessEnvironment::systemEnvironment()));
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                    QStringLiteral("--print-address=1")});
        if (!m_bus.waitForStarted(5000) || !m_bus.waitForReadyRead(10'000))
            return false;
        m_address = QString::fromUtf8(m_bus.readLine().trimmed());
        m_service.setProcessEnvironment(environment(QProcessEnvironment::systemEnvironment()));
        m_service.setProcessChannelMode(QProcess::ForwardedChannels);
        m_service.start(QStringLiteral("/usr/libexec/dconf-service"), {});
        if (!m_service.waitForStarted(5000))
            return false;
        // Up once it owns its name.
        GDBusConnection *connection = g_dbus_connection_new_for_address_sync(
            m_address.toUtf8().constData(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        bool owned = false;
        for (int i = 0; connection && !owned && i < 2000; ++i) {
            GVariant *reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                          "org.freedesktop.DBus", "NameHasOwner",
                                                          g_variant_new("(s)", "ca.desrt.dconf"), G_VARIANT_TYPE("(b)"),
                                                          G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, nullptr);
            if (reply) {
                g_variant_get(reply, "(b)", &owned);
                g_variant_unref(reply);
            }
            if (!owned)
                m_service.waitForFinished(10);
        }
        if (connection)
            g_object_unref(connection);
        return owned;
    }

    // The environment of a client of these settings, from `base`.
    QProcessEnvironment environment(QProcessEnvironment base) const
    {
        base.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("dconf"));
        base.insert(QStringLiteral("XDG_CONFIG_HOME"), m_configFolder);
        base.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeFolder);
        if (!m_address.isEmpty())
            base.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        return base;
    }
    const QString &busAddress() const { return m_address; }

    // SIGSTOP, SIGCONT or SIGKILL to the service.
    void signalService(int signal)
    {
        if (m_service.state() != QProcess::NotRunning)
            ::kill(pid_t(m_service.processId()), signal);
    }
    // The bus dies with the session, and the service with it.
    void killBus() { m_bus.kill(); }

    void stop()
    {
        signalService(SIGCONT);
        for (QProcess *process : {&m_service, &m_bus}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->kill();
            process->waitForFinished(5000);
        }
        m_address.clear();
    }

private:
    QString m_configFolder;
    QString m_runtimeFolder;
    QProcess m_bus;
    QProcess m_service;
    QString m_address;
};

} // namespace quill::test
