#pragma once

#include "platform/enums/EnumTable.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

namespace quill {

enum class LogLevel { debug, info, notice, error, fault };
// The level's name in a text sink's line.
inline constexpr EnumTable<LogLevel, 5> kLogLevelCases{{
    {LogLevel::debug, u"debug"},
    {LogLevel::info, u"info"},
    {LogLevel::notice, u"notice"},
    {LogLevel::error, u"error"},
    {LogLevel::fault, u"fault"},
}};
constexpr const auto &enumCases(LogLevel) { return kLogLevelCases; }

// One log event: an event word followed by key=value pairs. Values carry
// lengths, counts, timings, reasons and identifiers, never typed or converted
// text, keys, tokens or whole server bodies.
struct LogRecord {
    // Longer values are cut in the message, with "…" in place of the rest.
    static constexpr qsizetype kMaxLoggedValueLength = 256;

    QString subsystem;
    QString category;
    LogLevel level = LogLevel::info;
    QString event;
    QList<QPair<QString, QString>> fields;

    // "event key=value key=value", as every sink writes it: each value cut to
    // kMaxLoggedValueLength units, its control characters and line
    // separators escaped ("\n", "\x1B", "\u2028"), so that a value from
    // outside can neither start a line of its own nor fill the log.
    QString message() const;
    QString value(const QString &key) const;
    bool operator==(const LogRecord &) const = default;
};

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const LogRecord &record) = 0;
};

// Replaces the process-wide sink (standard error by default); null restores it.
void setLogSink(std::shared_ptr<LogSink> sink);

using LogFields = QList<QPair<QString, QString>>;

// A log handle for one subsystem and category.
class Logger {
public:
    Logger(QString subsystem, QString category);

    void log(LogLevel level, const QString &event, const LogFields &fields = {}) const;
    void debug(const QString &event, const LogFields &fields = {}) const { log(LogLevel::debug, event, fields); }
    void info(const QString &event, const LogFields &fields = {}) const { log(LogLevel::info, event, fields); }
    void notice(const QString &event, const LogFields &fields = {}) const { log(LogLevel::notice, event, fields); }
    void error(const QString &event, const LogFields &fields = {}) const { log(LogLevel::error, event, fields); }

    const QString &subsystem() const { return m_subsystem; }
    const QString &category() const { return m_category; }

private:
    QString m_subsystem;
    QString m_category;
};

// "<time> <level> <subsystem>/<category> <message>\n", as the text sinks write it.
QString logLine(const LogRecord &record, const QDateTime &time);

} // namespace quill
