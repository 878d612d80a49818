/*
 * Runs the test program again as a child and exchanges lines with it over the child's standard
 * input and output. The parent waits for "ready", then sends one command at a time and reads on
 * until a line opens with that command's first word; the child's loop cuts its input into lines,
 * hands each to a callback and prints the reply. `start` has to succeed before `ask`, and a reply
 * must repeat the command's first word, or the parent waits out its time.
 */
#include "WindowProcess.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>

#include <iostream>

#include <unistd.h>

namespace quill::test {

WindowProcess::WindowProcess(QProcessEnvironment environment)
{
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Its leak check at the end would only hold up the test's.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    m_process.setProcessEnvironment(environment);
    // Errors go straight to the test's own error stream, which leaves standard output to `answer`.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

WindowProcess::~WindowProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.write("quit\n");
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(10'000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool WindowProcess::start(const QString &filter)
{
    m_process.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")), {QStringLiteral("--gtest_filter=") + filter});
    return m_process.waitForStarted(10'000) && answer("ready", 60'000).has_value();
}

std::optional<QByteArray> WindowProcess::ask(const QByteArray &command)
{
    m_process.write(command + '\n');
    return answer(command.split(' ').first(), 30'000);
}

std::optional<QByteArray> WindowProcess::answer(const QByteArray &prefix, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
        if (!m_process.canReadLine()) {
            m_process.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 1000)));
            continue;
        }
        // gtest's own lines pass by.
        QByteArray line = m_process.readLine();
        if (line.endsWith('\n'))
            line.chop(1);
        // The space keeps a longer word from matching: for "click 3", the line "click ok" yields
        // "ok" and "clicked ok" is skipped. A bare "click" yields an empty value, still an answer.
        if (line == prefix || line.startsWith(prefix + ' '))
            return line.mid(prefix.size() + 1);
    }
    return std::nullopt;
}

void serveCommands(const std::function<QByteArray(const QByteArray &command)> &answer)
{
    // Whatever has arrived, in whole lines: a read may bring more than one.
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QEventLoop loop;
    QObject::connect(&input, &QSocketNotifier::activated, &loop, [&] {
        char chunk[4096];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            input.setEnabled(false);
            loop.quit();
            return;
        }
        pending.append(chunk, got);
        // An unfinished line stays in `pending` for the next read: "cli", then "ck 3\nqu", runs
        // "click 3" and keeps "qu".
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (line == "quit") {
                input.setEnabled(false);
                loop.quit();
                return;
            }
            if (const QByteArray reply = answer(line); !reply.isEmpty())
                std::cout << reply.constData() << std::endl;
        }
    });
    // `std::endl` flushes; output to a pipe is buffered, and the parent would wait for a line
    // still held here.
    std::cout << "ready" << std::endl;
    loop.exec();
}

} // namespace quill::test
