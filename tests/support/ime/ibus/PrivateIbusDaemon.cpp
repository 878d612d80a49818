#include "PrivateIbusDaemon.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace quill::test {

namespace {

using namespace std::chrono_literals;

QString componentXml(const PrivateIbusDaemon::Component &component)
{
    return QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<component>
  <name>%1</name>
  <description>test engine</description>
  <exec>%2</exec>
  <version>1</version>
  <author>test</author>
  <license>test</license>
  <homepage>https://example.invalid</homepage>
  <textdomain>test</textdomain>
  <engines><engine>
    <name>%3</name><language>other</language><license>test</license><author>test</author>
    <layout>default</layout><longname>%3</longname><description>test</description><rank>0</rank>
  </engine></engines>
</component>
)").arg(component.name.toHtmlEscaped(), component.exec.toHtmlEscaped(), component.engineName.toHtmlEscaped());
}

// Processes of the group that still run (zombies waiting for a parent that
// no longer reaps them do not count).
QList<qint64> livingMembers(qint64 group)
{
    QList<qint64> members;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isNumber = false;
        const qint64 pid = entry.toLongLong(&isNumber);
        if (!isNumber)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid pgrp ...": comm may hold spaces, so read after its ")".
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields[2].toLongLong() == group && fields[0] != "Z")
            members.append(pid);
    }
    return members;
}

bool waitForGroupToEnd(qint64 group, std::chrono::milliseconds timeout)
{
    // A member that ends during a look may have started a process after the
    // look listed /proc (an engine starts the one that gives the keyboard
    // back, then ends): the group has ended once two looks find nobody.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (int emptyLooks = 0;;) {
        emptyLooks = livingMembers(group).isEmpty() ? emptyLooks + 1 : 0;
        if (emptyLooks == 2)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        usleep(10'000);
    }
}

} // namespace

PrivateIbusDaemon::PrivateIbusDaemon(const QList<Component> &components)
{
    QDir root(m_dir.path());
    for (const char *folder : {"component", "home", "config", "cache", "state"})
        root.mkpath(QString::fromLatin1(folder));
    for (const Component &component : components) {
        QFile file(root.filePath(QStringLiteral("component/%1.xml").arg(component.engineName)));
        file.open(QIODevice::WriteOnly);
        file.write(componentXml(component).toUtf8());
    }
}

PrivateIbusDaemon::PrivateIbusDaemon(Session session) : m_session(std::move(session)) {}

PrivateIbusDaemon::~PrivateIbusDaemon()
{
    stop();
}

QString PrivateIbusDaemon::address() const
{
    return QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("ibus.socket"));
}

void PrivateIbusDaemon::exportAddress() const
{
    qputenv("IBUS_ADDRESS", address().toUtf8());
}

void PrivateIbusDaemon::setEnvironment(const QByteArray &name, const QByteArray &value)
{
    m_environment.append({name, value});
}

bool PrivateIbusDaemon::start()
{
    QByteArrayList environment;
    for (char **variable = environ; *variable; ++variable) {
        const QByteArray entry(*variable);
        static const QByteArrayList dropped{"DISPLAY=", "WAYLAND_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS=", "IBUS_ADDRESS=",
                                            "HOME=", "XDG_CONFIG_HOME=", "XDG_CACHE_HOME=", "XDG_STATE_HOME=",
                                            "XDG_DATA_HOME=", "IBUS_COMPONENT_PATH="};
        if (std::none_of(dropped.begin(), dropped.end(), [&entry](const QByteArray &p) { return entry.startsWith(p); }))
            environment.append(entry);
    }
    const QByteArray root = m_dir.path().toLocal8Bit();
    if (m_session) {
        const QByteArray home = m_session->home.toLocal8Bit();
        environment << "HOME=" + home << "XDG_CONFIG_HOME=" + home + "/.config" << "XDG_CACHE_HOME=" + home + "/.cache"
                    << "XDG_DATA_HOME=" + home + "/.local/share" << "XDG_STATE_HOME=" + home + "/.local/state";
        if (m_session->componentPath)
            environment << "IBUS_COMPONENT_PATH=" + m_session->componentPath->toLocal8Bit();
    } else {
        environment << "HOME=" + root + "/home" << "XDG_CONFIG_HOME=" + root + "/config"
                    << "XDG_CACHE_HOME=" + root + "/cache" << "XDG_STATE_HOME=" + root + "/state"
                    << "IBUS_COMPONENT_PATH=" + root + "/component";
    }
    environment << "IBUS_ADDRESS=" + address().toLocal8Bit()
                // Never the desktop's dconf: settings stay in the daemon's memory.
                << "GSETTINGS_BACKEND=memory";
    for (const auto &[name, value] : m_environment) {
        environment.removeIf([&name](const QByteArray &entry) { return entry.startsWith(name + '='); });
        environment << name + '=' + value;
    }
    std::vector<char *> envp;
    for (QByteArray &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    const QByteArray addressOption = "--address=" + address().toLocal8Bit();
    const char *cache = m_session ? "--cache=auto" : "--cache=none";
    std::vector<const char *> argv{"ibus-daemon", "--panel=disable", "--emoji-extension=disable", "--config=disable",
                                   cache, addressOption.constData(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray logPath = root + "/daemon.log";
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "ibus-daemon", &actions, &attributes, const_cast<char **>(argv.data()), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        return false;
    m_pid = pid;

    // The socket appears before the daemon listens on it: wait until a
    // connection is accepted (seconds on a busy machine; the bound is a hang's).
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (true) {
        if (GDBusConnection *connection = connect()) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline || waitpid(pid_t(m_pid), nullptr, WNOHANG) == m_pid) {
            stop();
            return false;
        }
        usleep(5'000);
    }
}

bool PrivateIbusDaemon::stop()
{
    if (m_pid == 0)
        return true;
    const qint64 group = std::exchange(m_pid, 0);
    ::kill(pid_t(group), SIGTERM);
    waitpid(pid_t(group), nullptr, 0);
    // A daemon started again here binds the same path.
    QFile::remove(m_dir.filePath(QStringLiteral("ibus.socket")));
    // Engines quit by themselves when their connection ends; one built with
    // the sanitizers takes seconds to on a busy machine (its leak check at
    // exit), which is no process left behind.
    if (waitForGroupToEnd(group, 30s))
        return true;
    // Which one, for the failure that follows.
    for (const qint64 pid : livingMembers(group)) {
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (commandLine.open(QIODevice::ReadOnly))
            std::cerr << "left behind: " << pid << ' ' << commandLine.readAll().replace('\0', ' ').toStdString() << '\n';
    }
    ::kill(-pid_t(group), SIGKILL);
    waitForGroupToEnd(group, 1s);
    return false;
}

GDBusConnection *PrivateIbusDaemon::connect() const
{
    return g_dbus_connection_new_for_address_sync(
        address().toUtf8().constData(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
}

QString PrivateIbusDaemon::log() const
{
    QFile file(m_dir.filePath(QStringLiteral("daemon.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QList<qint64> PrivateIbusDaemon::engineProcesses() const
{
    QList<qint64> engines = m_pid == 0 ? QList<qint64>{} : livingMembers(m_pid);
    engines.removeAll(m_pid);
    return engines;
}

bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    // A wake-up every few milliseconds, so the wait ends on time even when no
    // event arrives.
    const guint ticker = g_timeout_add(5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool held = done();
    while (!held && std::chrono::steady_clock::now() < deadline) {
        g_main_context_iteration(nullptr, TRUE);
        held = done();
    }
    g_source_remove(ticker);
    return held;
}

} // namespace quill::test
