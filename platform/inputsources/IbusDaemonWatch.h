#pragma once

#include <QFileSystemWatcher>
#include <QPointer>
#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <vector>

namespace quill {

// Tells when the session's IBus daemon starts. A starting daemon writes its
// address file (IbusAddressFile), so the file and the nearest folder on the
// way to it are watched through the file system's notifications: nothing is
// polled. The file is watched before each reading, so a write either shows
// in that reading or raises another. A daemon that ends leaves its file as
// it was; whoever asks the daemon next finds it gone. Main thread.
class IbusDaemonWatch {
public:
    explicit IbusDaemonWatch(const QProcessEnvironment &environment);
    IbusDaemonWatch(const IbusDaemonWatch &) = delete;
    IbusDaemonWatch &operator=(const IbusDaemonWatch &) = delete;

    // Calls `started` each time a daemon starts that did not run when last
    // looked (the first, or one in place of an ended one), while `context`
    // lives.
    void onStarted(QObject *context, std::function<void()> started);

private:
    void look();
    void watchTheWay();
    QStringList wantedPaths() const;

    QString m_path;
    QFileSystemWatcher m_watcher;
    qint64 m_daemon = 0; // the running daemon's process as last seen, 0: none
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_listeners;
};

} // namespace quill
