/*
 * Runs a dbus-daemon as a child process, listening on a socket in the object's temporary folder,
 * and takes the bus address from its standard output.
 */
#include "PrivateSessionBus.h"

namespace quill::test {

PrivateSessionBus::PrivateSessionBus() = default;

PrivateSessionBus::~PrivateSessionBus()
{
    // This runs before the members are destroyed, so the daemon is stopped while its socket folder
    // still exists.
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        // Asks for a normal exit first and kills only after three seconds without one.
        if (!m_daemon.waitForFinished(3000))
            m_daemon.kill();
        m_daemon.waitForFinished(1000);
    }
}

bool PrivateSessionBus::start()
{
    const QString listen = QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("bus"));
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                   QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1"),
                                                   QStringLiteral("--address=") + listen});
    // The daemon prints its address once it listens (bounds a hang only).
    if (!m_daemon.waitForStarted(30'000) || !m_daemon.waitForReadyRead(30'000))
        return false;
    // The line read ends in a newline, which must not become part of the address.
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    return !m_address.isEmpty();
}

} // namespace quill::test
