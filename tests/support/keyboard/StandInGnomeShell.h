#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <algorithm>
#include <chrono>

namespace quill::test {

// GNOME Shell's part on an X display, for the desktop tests: the
// gnome_keymap_stand_in program, which applies GNOME's keyboard options to
// the X server of its DISPLAY. Stopped when dropped.
class StandInGnomeShell {
public:
    ~StandInGnomeShell() { stop(); }

    // `environment` names its display and its GSettings backend; each change
    // is applied `late`. Whether it came up.
    bool start(const QString &program, const QProcessEnvironment &environment,
               std::chrono::milliseconds late = std::chrono::milliseconds(0))
    {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, {QString::number(late.count())});
        // Bounds a hang only: its first setxkbmap takes seconds on a busy machine.
        const QDeadlineTimer deadline(std::chrono::seconds(30));
        if (!m_process.waitForStarted(int(deadline.remainingTime())))
            return false;
        while (!deadline.hasExpired()) {
            m_process.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)));
            while (m_process.canReadLine()) {
                if (m_process.readLine().startsWith("ready"))
                    return true;
            }
            if (m_process.state() == QProcess::NotRunning)
                return false;
        }
        return false;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }

private:
    QProcess m_process;
};

} // namespace quill::test
