/*
 * Checks the two log sinks by what arrives at the far end: datagrams read from a Unix socket bound
 * in a temporary directory, and files read back from disk. Records come from one helper with a
 * fixed subsystem and category, pass through a sink's write, and are compared as whole fields or
 * lines. Covered are the journal's wire format and its behaviour when nobody reads, file
 * permissions and rotation, batching on the event loop, and the escaping and shortening of values.
 * Only the batching test turns an event loop; the others look right after writing.
 */
#include "platform/log/FileLogSink.h"
#include "platform/log/JournalLogSink.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <optional>
#include <thread>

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
    // Binding creates the socket file, which is what the sink's availability check and its writes
    // find. The initialisers use m_dir and then m_path, so those members must stay declared in
    // this order.
    FakeJournal() : m_path(m_dir.filePath(QStringLiteral("journal.socket"))), m_socket(::socket(AF_UNIX, SOCK_DGRAM, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = m_path.toLocal8Bit();
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        ::bind(m_socket, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    }
    // Closing leaves the socket file on disk; m_dir is destroyed after this body and removes it
    // with the directory.
    ~FakeJournal() { ::close(m_socket); }
    const QString &path() const { return m_path; }

    // The fields of the next datagram, in the journal's binary-safe form.
    QList<QPair<QByteArray, QByteArray>> receive() const
    {
        QByteArray datagram(65536, '\0');
        // One recv takes one whole datagram. With none queued it fails at once instead of waiting,
        // the size is then raised from -1 to 0, and the caller gets an empty list, which the tests
        // read as "nothing there".
        const ssize_t size = ::recv(m_socket, datagram.data(), size_t(datagram.size()), MSG_DONTWAIT);
        datagram.resize(std::max<ssize_t>(size, 0));
        QList<QPair<QByteArray, QByteArray>> fields;
        qsizetype at = 0;
        while (at < datagram.size()) {
            const qsizetype newline = datagram.indexOf('\n', at);
            const QByteArray name = datagram.mid(at, newline - at);
            // Each field is its name, a newline, the value's length as 8 little-endian bytes, the
            // value and a closing newline. A value may therefore contain newlines itself.
            const quint64 length = qFromLittleEndian<quint64>(datagram.constData() + newline + 1);
            fields.append({name, datagram.mid(newline + 9, qsizetype(length))});
            // The 9 skips the newline and the length, the last 1 the closing newline. For PRIORITY
            // with value 3, the newline is at 8, the value at 17, and the next field starts at 19.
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
    // The lists are compared in order, and the next test counts on MESSAGE being first and
    // QUILL_EVENT last. The record's own field shows up only inside MESSAGE, with its newline
    // written as a backslash and an n; level error becomes syslog priority 3.
    const QList<QPair<QByteArray, QByteArray>> expected{
        {"MESSAGE", "Input inputMethodServer started reason=two\\nlines"},
        {"PRIORITY", "3"},
        {"SYSLOG_IDENTIFIER", "QuillvaneInputMethod"},
        {"QUILL_SUBSYSTEM", "com.halvoric.inputmethod.Quillvane"},
        {"QUILL_CATEGORY", "Input"},
        {"QUILL_EVENT", "inputMethodServer started"},
    };
    EXPECT_EQ(journal.receive(), expected);
}

TEST(BackgroundLogSinkTest, AJournalThatStopsReadingCostsLinesNeverTheCaller)
{
    FakeJournal journal; // reads nothing until asked
    JournalLogSink sink(QStringLiteral("QuillvaneInputMethod"), journal.path());
    constexpr int kWrites = 1000;
    // The writes run on a thread of their own, so that one that blocks cannot hang the test. The
    // future waits for that thread when destroyed, so the queue has to be drained before an
    // assertion may leave the function.
    auto writes = std::async(std::launch::async, [&sink] {
        for (int i = 0; i < kWrites; ++i)
            sink.write(record(QStringLiteral("inputContext focused"), {{QStringLiteral("n"), QString::number(i)}}));
    });
    // The wait ends at once unless a write blocks; then the queue is drained
    // so that the writer can finish and the test report it.
    const bool returned = writes.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    int received = 0;
    while (writes.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        received += journal.receive().isEmpty() ? 0 : 1;
    EXPECT_TRUE(returned) << "a write waited for the journal";
    while (!journal.receive().isEmpty())
        ++received;
    // Had all 1000 arrived, no record would have been dropped and the checks below would have
    // nothing to show.
    ASSERT_LT(received, kWrites) << "the queue never filled";

    // Once the journal reads again, the next record tells how many it missed.
    sink.write(record(QStringLiteral("inputContext focused"), {{QStringLiteral("n"), QStringLiteral("after")}}));
    const auto notice = journal.receive();
    ASSERT_FALSE(notice.isEmpty());
    // If 11 of the 1000 records got through, the notice says 989. It comes as a datagram of its
    // own ahead of the record that was written, and only once.
    EXPECT_EQ(notice[0].second, "Log linesDropped count=" + QByteArray::number(kWrites - received));
    EXPECT_EQ(notice.last(), (QPair<QByteArray, QByteArray>{"QUILL_EVENT", "linesDropped"}));
    EXPECT_EQ(journal.receive().value(0).second, "Input inputContext focused n=after");
    EXPECT_TRUE(journal.receive().isEmpty());
}

TEST(BackgroundLogSinkTest, FileIsTheOwnersAloneAndKeepsOneEarlierGeneration)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quillvane/QuillvaneInputMethod.log"));
    // The directory in this path does not exist yet; the sink has to create it, closed to others
    // like the file.
    FileLogSink sink(path);
    sink.write(record(QStringLiteral("first")));
    sink.write(record(QStringLiteral("second")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Two lines, each ending in a newline, split into three parts, the last one empty.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith(" info com.halvoric.inputmethod.Quillvane/Input first")) << lines[0].toStdString();
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther;
    // The owner may not execute the file either. The directory check below leaves that bit out,
    // because a directory needs it to be entered.
    EXPECT_EQ(QFileInfo(path).permissions() & (others | QFile::ExeOwner), QFile::Permissions());
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("quillvane"))).permissions() & others, QFile::Permissions());

    // Past the limit the next record starts a new file.
    const QString filler(250, u'x');
    // Each record takes more than 1000 bytes, and at 250 characters no value is long enough to be
    // shortened.
    const LogFields fillers{{QStringLiteral("a"), filler}, {QStringLiteral("b"), filler}, {QStringLiteral("c"), filler},
                            {QStringLiteral("d"), filler}};
    const QString earlier = path + QStringLiteral(".1");
    // At over 1000 bytes a record, this many writes are sure to pass the limit; the loop ends as
    // soon as the earlier generation appears.
    for (int i = 0; i <= FileLogSink::kMaxSize / 1000 + 1 && !QFile::exists(earlier); ++i)
        sink.write(record(QStringLiteral("filler"), fillers));
    EXPECT_GE(QFileInfo(earlier).size(), FileLogSink::kMaxSize);
    // Room for one filler record but not for two: the new file holds only the record that started
    // it.
    EXPECT_LT(QFileInfo(path).size(), 2000);
}

// Lines logged inside one call of the loop go out together once it returns;
// an error goes out at once with everything before it; nothing is lost when
// the sink goes.
// Runs the event loop for twice the sink's delay.
void runLoopPastTheDelay()
{
    QEventLoop loop;
    // Twice the delay leaves time for a timer that the sink started just before this call to fire
    // first.
    QTimer::singleShot(2 * BatchedLogSink::kDelay, &loop, &QEventLoop::quit);
    loop.exec();
}

// A field reports its text just before it passes a key: lines logged for the
// report must not be written between the two, at the loop's next turn.
TEST(BackgroundLogSinkTest, LinesGoOutAMomentLaterAndErrorsAtOnce)
{
    // QCoreApplication keeps references to argc and argv, so both are declared before it and
    // outlive it.
    int argc = 1;
    char name[] = "log-test";
    char *argv[] = {name, nullptr};
    std::optional<QCoreApplication> application;
    if (!QCoreApplication::instance())
        application.emplace(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("program.log"));
    // Opens the file anew each time; one that does not exist yet counts as no lines.
    const auto lines = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
    };
    auto sink = std::make_shared<FileLogSink>(path);
    sink->write(record(QStringLiteral("first")));
    sink->write(record(QStringLiteral("second"), {}, LogLevel::debug));
    EXPECT_EQ(lines(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(lines(), 0) << "written at the next turn of the loop";
    runLoopPastTheDelay();
    EXPECT_EQ(lines(), 2);
    // From another thread the same, through the application's thread.
    std::thread([&sink] { sink->write(record(QStringLiteral("from a thread"))); }).join();
    runLoopPastTheDelay();
    EXPECT_EQ(lines(), 3);

    sink->write(record(QStringLiteral("third")));
    sink->write(record(QStringLiteral("fourth"), {}, LogLevel::error));
    // The error takes the waiting third line out with it, without a turn of the loop: 3 + 2.
    EXPECT_EQ(lines(), 5);
    for (int i = 0; i < BatchedLogSink::kMaxPending; ++i)
        sink->write(record(QStringLiteral("many")));
    // The loop has not turned here either: a full batch is written as soon as it reaches
    // kMaxPending.
    EXPECT_EQ(lines(), 5 + BatchedLogSink::kMaxPending);
    sink->write(record(QStringLiteral("last")));
    sink.reset();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> written = file.readAll().split('\n');
    // The lines are 5, the full batch and the one written when the sink was destroyed; the empty
    // part after the final newline makes 7.
    ASSERT_EQ(written.size(), 7 + BatchedLogSink::kMaxPending);
    EXPECT_TRUE(written[3].endsWith("/Input third"));
    EXPECT_TRUE(written[4].endsWith("/Input fourth"));
    EXPECT_TRUE(written[5 + BatchedLogSink::kMaxPending].endsWith("/Input last"));
    // Turns the loop once more with the sink gone, in case a timer or call it left behind still
    // reaches for it.
    runLoopPastTheDelay();
}

TEST(BackgroundLogSinkTest, ValuesFromOutsideCanNeitherForgeALineNorFillTheLog)
{
    const QString smiley = QStringLiteral("\U0001F600");
    // The limit is 256 UTF-16 units, and a cut never splits a surrogate pair: 255 letters and a
    // smiley would be cut in its middle, so the smiley goes as a whole, while 254 letters and a
    // smiley fit exactly and get no ellipsis.
    const struct {
        const char *name;
        QString value;
        QString logged;
    } cases[] = {
        {"plain", QStringLiteral("gtk3-im:gedit"), QStringLiteral("gtk3-im:gedit")},
        {"a forged line", QStringLiteral("gedit\n2026-01-01T00:00:00.000Z fault x/Input forged"),
         QStringLiteral("gedit\\n2026-01-01T00:00:00.000Z fault x/Input forged")},
        {"other controls and separators", QStringLiteral("a\rb\tc\x1b[31md\u0085e\u2028f\u2029g\u007f"),
         QStringLiteral("a\\rb\\tc\\x1B[31md\\x85e\\u2028f\\u2029g\\x7F")},
        {"long", QString(300, u'x'), QString(256, u'x') + u'\u2026'},
        {"long, cut before a pair", QString(255, u'x') + smiley + u'y', QString(255, u'x') + u'\u2026'},
        {"exactly at the limit", QString(254, u'x') + smiley, QString(254, u'x') + smiley},
    };
    const QDateTime time(QDate(2026, 3, 1), QTime(8, 30), Qt::UTC);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString line = logLine(record(QStringLiteral("inputContext focused"), {{QStringLiteral("client"), c.value}}), time);
        EXPECT_EQ(line, QStringLiteral("2026-03-01T08:30:00.000Z info com.halvoric.inputmethod.Quillvane/Input "
                                       "inputContext focused client=")
                            + c.logged + u'\n');
    }

    // A name of 1 MiB costs the file a short line, the journal a short message.
    QTemporaryDir dir;
    FileLogSink file(dir.filePath(QStringLiteral("program.log")));
    FakeJournal journal;
    JournalLogSink sink(QStringLiteral("QuillvaneInputMethod"), journal.path());
    const LogRecord huge = record(QStringLiteral("inputContext focused"), {{QStringLiteral("client"), QString(1 << 20, u'x')}});
    file.write(huge);
    sink.write(huge);
    // The shortened value takes 256 bytes and 3 more for the ellipsis, which leaves about 140 for
    // the rest of the line.
    EXPECT_LT(QFileInfo(dir.filePath(QStringLiteral("program.log"))).size(), 400);
    const auto fields = journal.receive();
    ASSERT_FALSE(fields.isEmpty());
    EXPECT_EQ(fields[0].first, "MESSAGE");
    EXPECT_LT(fields[0].second.size(), 400);
}

TEST(BackgroundLogSinkTest, FileGoesUnderAnAbsoluteStateHomeOnly)
{
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", "/var/tmp/state");
    EXPECT_EQ(FileLogSink::defaultPath(QStringLiteral("QuillvaneInputMethod")),
              QStringLiteral("/var/tmp/state/quillvane/QuillvaneInputMethod.log"));
    // A relative value is ignored, not resolved against the working directory, and the path falls
    // back to the default under the home directory.
    qputenv("XDG_STATE_HOME", "relative/state");
    EXPECT_EQ(FileLogSink::defaultPath(QStringLiteral("QuillvaneInputMethod")),
              QDir::homePath() + QStringLiteral("/.local/state/quillvane/QuillvaneInputMethod.log"));
    qputenv("XDG_STATE_HOME", saved);
}

} // namespace
} // namespace quill
