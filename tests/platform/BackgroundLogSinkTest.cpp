#include "platform/log/FileLogSink.h"
#include "platform/log/JournalLogSink.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

namespace quill {
namespace {

LogRecord record(QString event, LogFields fields = {}, LogLevel level = LogLevel::info)
{
    return {QStringLiteral("com.halvoric.inputmethod.Quillvane"), QStringLiteral("Input"), level, std::move(event), std::move(fields)};
}

// A datagram socket standing in for the journal's.
class FakeJournal {
public:
    FakeJournal() : m_path(m_dir.filePath(QStringLiteral("journal.socket"))), m_socket(::socket(AF_UNIX, SOCK_DGRAM, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = m_path.toLocal8Bit();
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        ::bind(m_socket, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    }
    ~FakeJournal() { ::close(m_socket); }
    const QString &path() const { return m_path; }

    // The fields of the next datagram, in the journal's binary-safe form.
    QList<QPair<QByteArray, QByteArray>> receive() const
    {
        QByteArray datagram(65536, '\0');
        const ssize_t size = ::recv(m_socket, datagram.data(), size_t(datagram.size()), MSG_DONTWAIT);
        datagram.resize(std::max<ssize_t>(size, 0));
        QList<QPair<QByteArray, QByteArray>> fields;
        qsizetype at = 0;
        while (at < datagram.size()) {
            const qsizetype newline = datagram.indexOf('\n', at);
            const QByteArray name = datagram.mid(at, newline - at);
            const quint64 length = qFromLittleEndian<quint64>(datagram.constData() + newline + 1);
            fields.append({name, datagram.mid(newline + 9, qsizetype(length))});
            at = newline + 9 + qsizetype(length) + 1;
        }
        return fields;
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
    int m_socket;
};

TEST(BackgroundLogSinkTest, JournalGetsOneDatagramPerRecordWithItsOwnFields)
{
    FakeJournal journal;
    EXPECT_TRUE(JournalLogSink::isAvailable(journal.path()));
    EXPECT_FALSE(JournalLogSink::isAvailable(journal.path() + QStringLiteral(".missing")));

    JournalLogSink sink(QStringLiteral("QuillvaneInputMethod"), journal.path());
    sink.write(record(QStringLiteral("inputMethodServer started"), {{QStringLiteral("reason"), QStringLiteral("two\nlines")}},
                      LogLevel::error));
    const QList<QPair<QByteArray, QByteArray>> expected{
        {"MESSAGE", "Input inputMethodServer started reason=two\nlines"},
        {"PRIORITY", "3"},
        {"SYSLOG_IDENTIFIER", "QuillvaneInputMethod"},
        {"QUILL_SUBSYSTEM", "com.halvoric.inputmethod.Quillvane"},
        {"QUILL_CATEGORY", "Input"},
        {"QUILL_EVENT", "inputMethodServer started"},
    };
    EXPECT_EQ(journal.receive(), expected);
}

TEST(BackgroundLogSinkTest, FileIsTheOwnersAloneAndKeepsOneEarlierGeneration)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quillvane/QuillvaneInputMethod.log"));
    FileLogSink sink(path);
    sink.write(record(QStringLiteral("first")));
    sink.write(record(QStringLiteral("second")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith(" info com.halvoric.inputmethod.Quillvane/Input first")) << lines[0].toStdString();
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFileInfo(path).permissions() & (others | QFile::ExeOwner), QFile::Permissions());
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("quillvane"))).permissions() & others, QFile::Permissions());

    // Past the limit the next record starts a new file.
    const QString filler(1000, u'x');
    const QString earlier = path + QStringLiteral(".1");
    for (int i = 0; i <= FileLogSink::kMaxSize / 1000 + 1 && !QFile::exists(earlier); ++i)
        sink.write(record(QStringLiteral("filler"), {{QStringLiteral("n"), filler}}));
    EXPECT_GE(QFileInfo(earlier).size(), FileLogSink::kMaxSize);
    EXPECT_LT(QFileInfo(path).size(), 2000);
}

TEST(BackgroundLogSinkTest, FileGoesUnderAnAbsoluteStateHomeOnly)
{
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", "/var/tmp/state");
    EXPECT_EQ(FileLogSink::defaultPath(QStringLiteral("QuillvaneInputMethod")),
              QStringLiteral("/var/tmp/state/quillvane/QuillvaneInputMethod.log"));
    qputenv("XDG_STATE_HOME", "relative/state");
    EXPECT_EQ(FileLogSink::defaultPath(QStringLiteral("QuillvaneInputMethod")),
              QDir::homePath() + QStringLiteral("/.local/state/quillvane/QuillvaneInputMethod.log"));
    qputenv("XDG_STATE_HOME", saved);
}

} // namespace
} // namespace quill
