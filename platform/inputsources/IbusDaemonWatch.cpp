#include "platform/inputsources/IbusDaemonWatch.h"

#include "platform/inputsources/IbusAddressFile.h"

#include <QFileInfo>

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
    m_daemon = daemonPidAt(m_path);
}

void IbusDaemonWatch::onStarted(QObject *context, std::function<void()> started)
{
    m_listeners.emplace_back(context, std::move(started));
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
    const bool started = daemon != 0 && daemon != m_daemon;
    m_daemon = daemon;
    if (!started)
        return;
    std::erase_if(m_listeners, [](const auto &listener) { return listener.first.isNull(); });
    // A listener may add another while it runs.
    const auto listeners = m_listeners;
    for (const auto &[context, work] : listeners) {
        if (context)
            work();
    }
}

} // namespace quill
