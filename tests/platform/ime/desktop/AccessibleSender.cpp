/*
 * Drives a helper process through its standard input and output, one line out and one line back,
 * blocking until the answer comes. Success of a command is the answer "ok"; silence reads as
 * failure.
 */
#include "AccessibleSender.h"

namespace quill::test {

namespace {

// Bounds a hang only: a sanitizer build on a busy machine takes seconds to start.
constexpr int kAnswerTimeoutMs = 30'000;

} // namespace

AccessibleSender::AccessibleSender(const QString &accessibilityBusAddress)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(QUILL_ACCESSIBLE_SENDER), {accessibilityBusAddress});
    // The empty command writes nothing and just takes the greeting; left unread, it would be taken
    // for the answer to the next command.
    m_ready = m_process.waitForStarted(kAnswerTimeoutMs) && command({}) == "ready";
}

AccessibleSender::~AccessibleSender()
{
    // The helper ends when its input does, so it is killed only if it has not finished after three
    // seconds.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(3000))
        m_process.kill();
    m_process.waitForFinished(1000);
}

QByteArray AccessibleSender::command(const QByteArray &line)
{
    if (!line.isEmpty())
        m_process.write(line + '\n');
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(kAnswerTimeoutMs))
            return {};
    }
    return m_process.readLine().trimmed();
}

bool AccessibleSender::setObject(const QString &path, quint32 role, bool editable)
{
    return command("object " + path.toUtf8() + ' ' + QByteArray::number(role) + (editable ? " 1" : " 0")) == "ok";
}

bool AccessibleSender::setSilent()
{
    return command("silent") == "ok";
}

bool AccessibleSender::focus(const QString &path, int count)
{
    return command("focus " + path.toUtf8() + ' ' + QByteArray::number(count)) == "ok";
}

bool AccessibleSender::focusEvery(const QString &path, std::chrono::milliseconds interval)
{
    return command("every " + path.toUtf8() + ' ' + QByteArray::number(qint64(interval.count()))) == "ok";
}

int AccessibleSender::questions()
{
    bool number = false;
    // An empty answer does not parse and becomes -1, so that a lost helper is not mistaken for
    // zero questions.
    const int asked = command("asked").toInt(&number);
    return number ? asked : -1;
}

} // namespace quill::test
