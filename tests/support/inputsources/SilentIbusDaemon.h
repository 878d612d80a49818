#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace quill::test {

// An IBus daemon that takes every connection and never answers, as a stopped
// or hung one does: a socket that listens and never accepts (the kernel
// completes each connection all the same). After `guard` it closes, which
// frees whatever still waits on it: a fault that holds a thread then fails
// its test instead of hanging it.
class SilentIbusDaemon {
public:
    explicit SilentIbusDaemon(std::chrono::seconds guard = std::chrono::seconds(20))
    {
        m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(m_dir.filePath(QStringLiteral("ibus")));
        std::strncpy(where.sun_path, path.constData(), sizeof(where.sun_path) - 1);
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<const sockaddr *>(&where), sizeof where) != 0 ||
            ::listen(m_socket, 64) != 0) {
            release();
            return;
        }
        m_address = QStringLiteral("unix:path=") + QString::fromLocal8Bit(path);
        m_guard = std::thread([this, guard] {
            std::unique_lock lock(m_mutex);
            m_ended.wait_for(lock, guard, [this] { return m_ending; });
            release();
        });
    }
    ~SilentIbusDaemon()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_ending = true;
        }
        m_ended.notify_all();
        if (m_guard.joinable())
            m_guard.join();
        release();
    }
    SilentIbusDaemon(const SilentIbusDaemon &) = delete;
    SilentIbusDaemon &operator=(const SilentIbusDaemon &) = delete;

    // Empty when the socket could not be made.
    const QString &address() const { return m_address; }

private:
    void release()
    {
        if (const int socket = m_socket.exchange(-1); socket >= 0)
            ::close(socket);
    }

    QTemporaryDir m_dir;
    QString m_address;
    std::atomic<int> m_socket = -1;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_ending = false;
    std::thread m_guard;
};

} // namespace quill::test
