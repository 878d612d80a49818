#pragma once

#include "platform/inputsources/ContextListeners.h"
#include "platform/inputsources/IbusAddressFile.h"

#include <QFileSystemWatcher>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quill {

// Tells when the session's IBus daemon starts and when it ends. A starting
// daemon writes its address file (IbusAddressFile), so the file and the
// nearest folder on the way to it are watched through the file system's
// notifications: nothing is polled. The file is watched before each reading,
// so a write either shows in that reading or raises another. A daemon that
// ends leaves its file as it was, so the process the file names is followed
// through a pidfd, which becomes readable as it exits. One that ended stays
// ended until the file names another: its process may linger unreaped, and
// can then still be sent a signal. Main thread.
class IbusDaemonWatch {
public:
    explicit IbusDaemonWatch(const QProcessEnvironment &environment);
    ~IbusDaemonWatch();
    IbusDaemonWatch(const IbusDaemonWatch &) = delete;
    IbusDaemonWatch &operator=(const IbusDaemonWatch &) = delete;

    // Calls `started` each time a daemon starts that did not run when last
    // looked (the first, or one in place of an ended one), while `context`
    // lives.
    void onStarted(QObject *context, std::function<void()> started);
    // Calls `stopped` each time the daemon last seen running ends, while
    // `context` lives.
    void onStopped(QObject *context, std::function<void()> stopped);

private:
    void look();
    void watchTheWay();
    QStringList wantedPaths() const;
    std::optional<IbusAddressFile::Contents> runningDaemon() const;
    void follow(std::optional<IbusAddressFile::Contents> daemon);
    void daemonEnded();

    QString m_path;
    QFileSystemWatcher m_watcher;
    std::optional<IbusAddressFile::Contents> m_daemon; // the running daemon as last seen
    std::optional<IbusAddressFile::Contents> m_ended; // the one whose exit was last seen
    int m_daemonExit = -1; // its pidfd, -1: not followed
    std::unique_ptr<QSocketNotifier> m_exitNotifier;
    ContextListeners m_started;
    ContextListeners m_stopped;
};

} // namespace quill
