#pragma once

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QStringList>

#include <cstring>
#include <unistd.h>

namespace quill::test {

// An X server of our own (Xvfb on a free display number), never the desktop's.
class PrivateXServer {
public:
    PrivateXServer()
    {
        // Xvfb picks a free display and writes its number once it listens
        // (the bound is a hang's: a busy machine takes seconds).
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                                QStringLiteral("640x480x24")});
        if (m_server.waitForStarted(30'000) && m_server.waitForReadyRead(30'000))
            m_display = ":" + m_server.readLine().trimmed();
    }
    ~PrivateXServer()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(3000))
            m_server.kill();
        m_server.waitForFinished(1000);
    }
    const QByteArray &display() const { return m_display; }
    // Gone at once, as with the session it served (SIGKILL).
    void kill()
    {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
    // The server's sockets: one more as soon as it takes a client's
    // connection, even one whose setup another client's grab holds.
    int sockets() const
    {
        const QByteArray folder = "/proc/" + QByteArray::number(m_server.processId()) + "/fd";
        int count = 0;
        for (const QString &name : QDir(QString::fromLatin1(folder)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            char target[64] = {};
            const QByteArray path = folder + '/' + name.toLatin1();
            if (readlink(path.constData(), target, sizeof target - 1) > 0 && std::strncmp(target, "socket:", 7) == 0)
                ++count;
        }
        return count;
    }

private:
    QProcess m_server;
    QByteArray m_display;
};

// setxkbmap on `display` (empty: DISPLAY): the layout "us" and exactly
// `options`; whether it worked.
inline bool applyKeyboardOptions(const QByteArray &display, const QStringList &options)
{
    QStringList arguments{QStringLiteral("-layout"), QStringLiteral("us"), QStringLiteral("-option"), QString()};
    if (!display.isEmpty())
        arguments << QStringLiteral("-display") << QString::fromLocal8Bit(display);
    for (const QString &option : options)
        arguments << QStringLiteral("-option") << option;
    QProcess tool;
    tool.start(QStringLiteral("setxkbmap"), arguments);
    return tool.waitForFinished(10'000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

} // namespace quill::test
