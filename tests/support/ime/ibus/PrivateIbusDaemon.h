#pragma once

// IBus before Qt: GLib's headers use names that Qt defines as macros.
#include <gio/gio.h>

#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <optional>

namespace quill::test {

// An ibus-daemon of our own: its own socket, component folder, home and
// configuration folders, with no X server, session bus or panel. It and every
// engine it starts run in a process group of their own, so that nothing is
// left behind when it stops.
class PrivateIbusDaemon {
public:
    struct Component {
        QString name;       // the bus name the engine process claims
        QString engineName; // the engine it serves
        QString exec;       // command line of the engine process
    };

    explicit PrivateIbusDaemon(const QList<Component> &components);
    // A daemon as a user's session runs it: HOME and the XDG folders under
    // it, IBUS_COMPONENT_PATH as given (none: unset, so the daemon reads its
    // default folder or a registry cache), and the registry cache on ("auto").
    struct Session {
        QString home;
        std::optional<QString> componentPath;
    };
    explicit PrivateIbusDaemon(Session session);
    // Stops the daemon if still running.
    ~PrivateIbusDaemon();
    PrivateIbusDaemon(const PrivateIbusDaemon &) = delete;
    PrivateIbusDaemon &operator=(const PrivateIbusDaemon &) = delete;

    // Passes `name`=`value` to the daemon and its engines, in place of what
    // the test process has or the daemon would be given; before start().
    void setEnvironment(const QByteArray &name, const QByteArray &value);
    // The engines see a GNOME session on Wayland, where GNOME Shell applies
    // GNOME's keyboard options as they are written (no compositor runs; the
    // engines draw offscreen); before start().
    void useGnomeWaylandSession()
    {
        setEnvironment("XDG_CURRENT_DESKTOP", "GNOME");
        setEnvironment("WAYLAND_DISPLAY", "wayland-quill-test");
    }
    // Starts the daemon and waits for its socket; false when it does not come up.
    bool start();
    // Ends the daemon, waits for its engines to quit on their own, and
    // returns whether every process of the group is gone (stragglers are
    // killed, and make this false).
    bool stop();

    QString address() const;
    // The folders the daemon and its engines see as HOME, XDG_CONFIG_HOME
    // and XDG_STATE_HOME.
    QString homeFolder() const { return m_dir.filePath(QStringLiteral("home")); }
    QString configFolder() const { return m_dir.filePath(QStringLiteral("config")); }
    QString stateFolder() const { return m_dir.filePath(QStringLiteral("state")); }
    // Points IBus calls of this process at the daemon (IBUS_ADDRESS).
    void exportAddress() const;
    // A new connection to the daemon as a bus client.
    GDBusConnection *connect() const;
    // What the daemon and its engines wrote to standard error.
    QString log() const;
    // The daemon's process, which leads the group of its engines; 0 while it does not run.
    qint64 pid() const { return m_pid; }
    // The processes the daemon started (its engines) that still run.
    QList<qint64> engineProcesses() const;
    // Whether none runs, looked at twice: an ending engine starts the one
    // that gives the keyboard back and then goes, so one look may list
    // /proc before the newcomer exists and find the engine gone.
    bool enginesEnded() const { return engineProcesses().isEmpty() && engineProcesses().isEmpty(); }

private:
    QTemporaryDir m_dir;
    QList<QPair<QByteArray, QByteArray>> m_environment;
    std::optional<Session> m_session;
    qint64 m_pid = 0;
};

// Runs the main event loop (GLib's, which Qt's runs on too) until `done`
// holds or `timeout` passes; returns whether it held. The default only
// bounds a hang: a busy machine takes seconds for what takes milliseconds
// alone.
bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = std::chrono::seconds(20));

} // namespace quill::test
