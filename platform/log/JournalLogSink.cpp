/*
 * Turns each log record into one datagram of journal fields and sends it to a Unix socket. The
 * socket is never connected: every send names the address, so a journal that comes back at the
 * same path is reached by the next record. A batch passes through deliver to deliverOne, which
 * counts what send could not hand over and reports the count ahead of a later record.
 * backgroundLogSink probes the journal once, when it chooses the sink.
 */
#include "JournalLogSink.h"

#include "platform/log/FileLogSink.h"
#include "platform/log/Loggers.h"

#include <QtEndian>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace quill {

namespace {

// In syslog's scale a lower number is more urgent.
int syslogPriority(LogLevel level)
{
    switch (level) {
    case LogLevel::debug: return 7;
    case LogLevel::info: return 6;
    case LogLevel::notice: return 5;
    case LogLevel::error: return 3;
    case LogLevel::fault: return 2;
    }
    return 6;
}

// The journal's binary-safe field form: name, newline, 64-bit little-endian
// length, value, newline. Values may then hold any byte, newlines included.
void appendField(QByteArray &datagram, const char *name, const QByteArray &value)
{
    datagram.append(name).append('\n');
    // Counts the value alone, without the closing newline: "PRIORITY" with the value "6" is sent
    // as the name, a newline, the bytes 01 00 00 00 00 00 00 00, "6" and a newline.
    const quint64 length = qToLittleEndian(quint64(value.size()));
    datagram.append(reinterpret_cast<const char *>(&length), sizeof length);
    datagram.append(value).append('\n');
}

std::optional<sockaddr_un> socketAddress(const QByteArray &path)
{
    sockaddr_un address{};
    // A path as long as sun_path is refused too, since the zeroed structure must keep at least one
    // zero byte after the path.
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return address;
}

} // namespace

JournalLogSink::JournalLogSink(QString identifier, QString socketPath)
    : m_identifier(std::move(identifier)), m_socketPath(socketPath.toLocal8Bit()),
      m_socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0))
{
}

JournalLogSink::~JournalLogSink()
{
    flush();
    if (m_socket >= 0)
        ::close(m_socket);
}

bool JournalLogSink::isAvailable(const QString &socketPath)
{
    const auto address = socketAddress(socketPath.toLocal8Bit());
    if (!address)
        return false;
    const int probe = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    // Connecting, rather than looking for the file, also rules out a socket file that nobody
    // listens on any more.
    const bool reachable = ::connect(probe, reinterpret_cast<const sockaddr *>(&*address), sizeof *address) == 0;
    ::close(probe);
    return reachable;
}

void JournalLogSink::deliver(const QList<Entry> &entries)
{
    for (const Entry &entry : entries)
        deliverOne(entry.record);
}

void JournalLogSink::deliverOne(const LogRecord &record)
{
    // With 3 records dropped, the notice says count=3. If the notice fails as well, the counter
    // goes back to 3 + 1 = 4, because the current record is then given up without a try.
    if (const quint64 dropped = m_dropped.exchange(0)) {
        const Logger &logger = logs::logging();
        const LogRecord notice{logger.subsystem(), logger.category(), LogLevel::notice, QStringLiteral("linesDropped"),
                               {{QStringLiteral("count"), QString::number(dropped)}}};
        // Goes straight to send: logging it through the logger could lead back to this sink's
        // write, which would wait for the lock this batch already holds.
        if (!send(notice)) {
            m_dropped += dropped + 1;
            return;
        }
    }
    if (!send(record))
        ++m_dropped;
}

// A stalled journal must never hold up the caller (the input method logs on
// the thread that answers every key): the send does not wait.
bool JournalLogSink::send(const LogRecord &record)
{
    const auto address = socketAddress(m_socketPath);
    if (m_socket < 0 || !address)
        return false;
    QByteArray datagram;
    appendField(datagram, "MESSAGE", (record.category + u' ' + record.message()).toUtf8());
    appendField(datagram, "PRIORITY", QByteArray::number(syslogPriority(record.level)));
    appendField(datagram, "SYSLOG_IDENTIFIER", m_identifier.toUtf8());
    appendField(datagram, "QUILL_SUBSYSTEM", record.subsystem.toUtf8());
    appendField(datagram, "QUILL_CATEGORY", record.category.toUtf8());
    appendField(datagram, "QUILL_EVENT", record.event.toUtf8());
    // A datagram is taken whole or not at all, so any result that is not negative means the full
    // record went out.
    return ::sendto(m_socket, datagram.constData(), size_t(datagram.size()), MSG_NOSIGNAL | MSG_DONTWAIT,
                    reinterpret_cast<const sockaddr *>(&*address), sizeof *address)
           >= 0;
}

std::shared_ptr<LogSink> backgroundLogSink(const QString &programName)
{
    if (JournalLogSink::isAvailable())
        return std::make_shared<JournalLogSink>(programName);
    return std::make_shared<FileLogSink>(FileLogSink::defaultPath(programName));
}

} // namespace quill
