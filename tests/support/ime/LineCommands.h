#pragma once

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QString>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace quill::test {

// The programs that play applications in the tests take commands on their
// standard input, one a line, and answer each on standard output.
inline void answerLine(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Passes each line that comes on standard input, without its line break, to
// `command` while `application` runs; quits it once standard input ends.
// The tests send the next command only once the last one was answered.
inline void takeLineCommands(QCoreApplication &application, std::function<void(const QString &)> command)
{
    auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &application);
    QObject::connect(input, &QSocketNotifier::activated, &application, [&application, command = std::move(command)] {
        char buffer[4096];
        if (!std::fgets(buffer, sizeof buffer, stdin)) {
            application.quit();
            return;
        }
        QString line = QString::fromUtf8(buffer);
        if (line.endsWith(u'\n'))
            line.chop(1);
        command(line);
    });
}

} // namespace quill::test
