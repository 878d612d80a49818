#pragma once

#include "platform/log/BatchedLogSink.h"

#include <QString>

#include <atomic>
#include <memory>

namespace quill {

// Writes log records to the systemd journal over its native socket, one
// datagram per record (sent in batches, BatchedLogSink), with the record's
// subsystem, category and event as fields of their own. Never waits for the
// journal: a record it does not take at once (a stalled journal with a full
// queue) is dropped and counted, and the count goes out as a "linesDropped"
// line once it takes lines again.
class JournalLogSink final : public BatchedLogSink {
public:
    static constexpr char kSocketPath[] = "/run/systemd/journal/socket";

    JournalLogSink(QString identifier, QString socketPath = QString::fromLatin1(kSocketPath));
    ~JournalLogSink() override;
    JournalLogSink(const JournalLogSink &) = delete;
    JournalLogSink &operator=(const JournalLogSink &) = delete;

    static bool isAvailable(const QString &socketPath = QString::fromLatin1(kSocketPath));

protected:
    void deliver(const QList<Entry> &entries) override;

private:
    void deliverOne(const LogRecord &record);
    bool send(const LogRecord &record);

    QString m_identifier;
    QByteArray m_socketPath;
    int m_socket = -1;
    // Records may come from any thread.
    std::atomic<quint64> m_dropped = 0;
};

// The log sink of a program that runs without a terminal (the input method,
// whose standard error the IBus daemon discards): the journal when there is
// one, else a file under $XDG_STATE_HOME/quillvane/.
std::shared_ptr<LogSink> backgroundLogSink(const QString &programName);

} // namespace quill
