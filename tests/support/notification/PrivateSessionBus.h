#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace quill::test {

// A D-Bus session bus of our own (dbus-daemon with its own socket in a
// temporary folder), never the desktop's. Stops with the object.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    // Starts the daemon and waits until it listens; false when it does not.
    bool start();
    // The bus address for QDBusConnection::connectToBus and its peers.
    QString address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

} // namespace quill::test
