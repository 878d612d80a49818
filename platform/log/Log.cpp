/*
 * Carries log calls to one process-wide sink and formats records as text lines. Logger::log builds
 * a record and hands it to the sink of the moment, which is standard error until setLogSink puts
 * another in place. Only field values are cut and escaped on the way into a message; event words
 * and keys go in as they are.
 */
#include "Log.h"

#include <QDateTime>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace quill {

namespace {

class StandardErrorSink final : public LogSink {
public:
    void write(const LogRecord &record) override
    {
        const QByteArray line = logLine(record, QDateTime::currentDateTimeUtc()).toUtf8();
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    }
};

std::mutex &sinkMutex()
{
    static std::mutex m;
    return m;
}

// Read or replace the pointer only with sinkMutex() held. Being built at first use, it is ready
// even for a logger called during static initialization.
std::shared_ptr<LogSink> &currentSink()
{
    static std::shared_ptr<LogSink> sink = std::make_shared<StandardErrorSink>();
    return sink;
}

void appendEscaped(QString &out, QChar c)
{
    switch (c.unicode()) {
    case u'\n': out += QLatin1String("\\n"); return;
    case u'\r': out += QLatin1String("\\r"); return;
    case u'\t': out += QLatin1String("\\t"); return;
    default: break;
    }
    const bool wide = c.unicode() > 0xFF;
    out += wide ? QLatin1String("\\u") : QLatin1String("\\x");
    // Padded to a fixed width, so the bell character 0x07 becomes "\x07" and not "\x7".
    out += QString::number(c.unicode(), 16).toUpper().rightJustified(wide ? 4 : 2, u'0');
}

// Values may come from outside (a client's name, a server's code): cut, and
// with control characters and line separators escaped, so that no value
// forges a line of its own or fills the log.
QString loggedValue(const QString &value)
{
    qsizetype length = std::min(value.size(), LogRecord::kMaxLoggedValueLength);
    // Keeps a surrogate pair whole: if units 255 and 256 form one character, the cut moves from
    // 256 to 255. An empty value never reaches at().
    if (length < value.size() && value.at(length - 1).isHighSurrogate())
        --length;
    QString out;
    out.reserve(length + 1);
    for (const QChar c : QStringView(value).first(length)) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            appendEscaped(out, c);
        else
            out += c;
    }
    if (length < value.size())
        out += u'\u2026';
    return out;
}

} // namespace

QString LogRecord::message() const
{
    QString text = event;
    for (const auto &[key, value] : fields)
        text += u' ' + key + u'=' + loggedValue(value);
    return text;
}

QString LogRecord::value(const QString &key) const
{
    // The first match wins when a key occurs twice, and the value comes back uncut and unescaped.
    for (const auto &[k, v] : fields)
        if (k == key)
            return v;
    return {};
}

void setLogSink(std::shared_ptr<LogSink> sink)
{
    std::lock_guard lock(sinkMutex());
    currentSink() = sink ? std::move(sink) : std::make_shared<StandardErrorSink>();
}

Logger::Logger(QString subsystem, QString category)
    : m_subsystem(std::move(subsystem)), m_category(std::move(category))
{
}

void Logger::log(LogLevel level, const QString &event, const LogFields &fields) const
{
    // The copy keeps the sink alive if another thread replaces it during the write. Writing after
    // the lock is released lets a sink log or take its time without blocking other loggers on this
    // mutex.
    std::shared_ptr<LogSink> sink;
    {
        std::lock_guard lock(sinkMutex());
        sink = currentSink();
    }
    sink->write(LogRecord{m_subsystem, m_category, level, event, fields});
}

QString logLine(const LogRecord &record, const QDateTime &time)
{
    return time.toString(Qt::ISODateWithMs) + u' ' + rawValue(record.level) + u' ' + record.subsystem + u'/'
           + record.category + u' ' + record.message() + u'\n';
}

} // namespace quill
