#include "platform/inputsources/IbusDaemonWatch.h"

#include <QFileInfo>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quill {

IbusDaemonWatch::IbusDaemonWatch(const QProcessEnvironment &environment)
    : m_path(IbusAddressFile::path(environment, IbusAddressFile::localMachineId()))
{
    QObject::connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_watcher, [this] { look(); });
    QObject::connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_watcher, [this] { look(); });
    watchTheWay();
    follow(runningDaemon());
}

IbusDaemonWatch::~IbusDaemonWatch()
{
    m_exitNotifier.reset();
    if (m_daemonExit >= 0)
        ::close(m_daemonExit);
}

void IbusDaemonWatch::onStarted(QObject *context, std::function<void()> started)
{
    m_started.add(context, std::move(started));
}

void IbusDaemonWatch::onStopped(QObject *context, std::function<void()> stopped)
{
    m_stopped.add(context, std::move(stopped));
}

// The daemon the file names while its process lives, unless that is the one
// seen to end: an exited process that is not yet reaped still takes signals.
std::optional<IbusAddressFile::Contents> IbusDaemonWatch::runningDaemon() const
{
    std::optional<IbusAddressFile::Contents> daemon = IbusAddressFile::runningDaemon(m_path);
    if (daemon == m_ended)
        return std::nullopt;
    return daemon;
}

// Follows `daemon` (none: nothing) until it exits. Where the kernel gives no
// pidfd, its end is seen at the next reading, as before.
void IbusDaemonWatch::follow(std::optional<IbusAddressFile::Contents> daemon)
{
    m_daemon = std::move(daemon);
    if (m_exitNotifier) {
        // This may run inside the notifier's own signal.
        m_exitNotifier->setEnabled(false);
        m_exitNotifier.release()->deleteLater();
    }
    if (m_daemonExit >= 0)
        ::close(m_daemonExit);
    // One that ended between the reading and here gives no pidfd; the
    // refresh its start causes finds it gone all the same.
    m_daemonExit = m_daemon ? int(::syscall(SYS_pidfd_open, pid_t(m_daemon->daemonPid), 0)) : -1;
    if (m_daemonExit < 0)
        return;
    ::fcntl(m_daemonExit, F_SETFD, FD_CLOEXEC);
    m_exitNotifier = std::make_unique<QSocketNotifier>(m_daemonExit, QSocketNotifier::Read);
    QObject::connect(m_exitNotifier.get(), &QSocketNotifier::activated, m_exitNotifier.get(), [this] { daemonEnded(); });
}

void IbusDaemonWatch::daemonEnded()
{
    m_ended = m_daemon;
    follow(std::nullopt);
    m_stopped.tell();
    // A daemon that took its place may have written the file already.
    look();
}

// The file itself once it exists (the daemon rewrites it in place), and the
// nearest folder that exists on the way to it, which sees it or the next
// folder appear. Looked at again after each change of the watches: a
// folder made meanwhile raised no event.
void IbusDaemonWatch::watchTheWay()
{
    for (QStringList wanted = wantedPaths(); ;) {
        const QStringList watched = m_watcher.files() + m_watcher.directories();
        for (const QString &path : watched) {
            if (!wanted.contains(path))
                m_watcher.removePath(path);
        }
        for (const QString &path : wanted) {
            if (!watched.contains(path))
                m_watcher.addPath(path);
        }
        QStringList now = wantedPaths();
        if (now == wanted)
            return;
        wanted = std::move(now);
    }
}

QStringList IbusDaemonWatch::wantedPaths() const
{
    QFileInfo folder(QFileInfo(m_path).path());
    while (!folder.isDir() && !folder.isRoot())
        folder.setFile(folder.path());
    QStringList wanted{folder.filePath()};
    if (QFileInfo(m_path).isFile())
        wanted.append(m_path);
    return wanted;
}

void IbusDaemonWatch::look()
{
    watchTheWay();
    std::optional<IbusAddressFile::Contents> daemon = runningDaemon();
    if (daemon == m_daemon)
        return;
    const bool runs = daemon.has_value();
    follow(std::move(daemon));
    // An end seen here is one no pidfd told of.
    (runs ? m_started : m_stopped).tell();
}

} // namespace quill
