#include "platform/inputsources/IbusDaemonWatch.h"

#include "platform/inputsources/IbusAddressFile.h"

#include <QFileInfo>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quill {

namespace {

// The running daemon's process, 0 while none runs.
qint64 daemonPidAt(const QString &path)
{
    const std::optional<IbusAddressFile::Contents> daemon = IbusAddressFile::runningDaemon(path);
    return daemon ? daemon->daemonPid : 0;
}

} // namespace

IbusDaemonWatch::IbusDaemonWatch(const QProcessEnvironment &environment)
    : m_path(IbusAddressFile::path(environment, IbusAddressFile::localMachineId()))
{
    QObject::connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_watcher, [this] { look(); });
    QObject::connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_watcher, [this] { look(); });
    watchTheWay();
    follow(daemonPidAt(m_path));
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

// Follows `daemon` (0: none) until it exits. Where the kernel gives no
// pidfd, its end is seen at the next reading, as before.
void IbusDaemonWatch::follow(qint64 daemon)
{
    m_daemon = daemon;
    if (m_exitNotifier) {
        // This may run inside the notifier's own signal.
        m_exitNotifier->setEnabled(false);
        m_exitNotifier.release()->deleteLater();
    }
    if (m_daemonExit >= 0)
        ::close(m_daemonExit);
    // One that ended between the reading and here gives no pidfd; the
    // refresh its start causes finds it gone all the same.
    m_daemonExit = daemon != 0 ? int(::syscall(SYS_pidfd_open, pid_t(daemon), 0)) : -1;
    if (m_daemonExit < 0)
        return;
    ::fcntl(m_daemonExit, F_SETFD, FD_CLOEXEC);
    m_exitNotifier = std::make_unique<QSocketNotifier>(m_daemonExit, QSocketNotifier::Read);
    QObject::connect(m_exitNotifier.get(), &QSocketNotifier::activated, m_exitNotifier.get(), [this] { daemonEnded(); });
}

void IbusDaemonWatch::daemonEnded()
{
    follow(0);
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
    const qint64 daemon = daemonPidAt(m_path);
    if (daemon == m_daemon)
        return;
    follow(daemon);
    // An end seen here is one no pidfd told of.
    (daemon != 0 ? m_started : m_stopped).tell();
}

} // namespace quill
