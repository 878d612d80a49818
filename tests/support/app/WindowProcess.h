#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <optional>

namespace quill::test {

// This test program run again as a window's process on the test's desktop
// (the X11 platform, accessibility as the desktop has it): the gtest case
// `filter` names serves the window, says "ready" once it is shown, then
// answers one command a line (`serveCommands`) until "quit" or the end of
// its input.
class WindowProcess {
public:
    explicit WindowProcess(QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());
    ~WindowProcess();
    WindowProcess(const WindowProcess &) = delete;
    WindowProcess &operator=(const WindowProcess &) = delete;

    // Starts it and waits for its "ready" (60 s: a sanitizer build on a busy
    // machine); whether it came.
    bool start(const QString &filter);
    qint64 pid() const { return m_process.processId(); }
    // Sends `command` and waits for its answer, a line that starts with the
    // command's first word (30 s); the rest of that line.
    std::optional<QByteArray> ask(const QByteArray &command);

private:
    std::optional<QByteArray> answer(const QByteArray &prefix, int timeoutMs);

    QProcess m_process;
};

// The window's side: answers each line of standard input with `answer`'s
// line (nothing for an empty one) while serving the event loop, until "quit"
// or the end of the input.
void serveCommands(const std::function<QByteArray(const QByteArray &command)> &answer);

} // namespace quill::test
