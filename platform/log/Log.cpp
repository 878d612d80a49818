#include "Log.h"

#include <QDateTime>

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

std::shared_ptr<LogSink> &currentSink()
{
    static std::shared_ptr<LogSink> sink = std::make_shared<StandardErrorSink>();
    return sink;
}

} // namespace

QString LogRecord::message() const
{
    QString text = event;
    for (const auto &[key, value] : fields)
        text += u' ' + key + u'=' + value;
    return text;
}

QString LogRecord::value(const QString &key) const
{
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
