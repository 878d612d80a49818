#pragma once

#include "platform/prefs/PreferenceSuite.h"

#include <QHash>

#include <memory>
#include <mutex>

namespace quill {

class SqliteSuiteConnection;

// How a committed write survives a crash. With WAL, `normal` survives a crash
// of the program but the last commits may roll back on power loss or an
// operating-system crash (the database stays consistent); `full` syncs the
// log at every commit and survives both. Suites promise durable writes and
// are written rarely (a settings save), so `full` is the default.
enum class SqliteSynchronous { normal, full };

// Preference suites kept in SQLite, one database file per suite name
// (`<folder>/<name>.sqlite`, folder 0700, files 0600, WAL journal,
// synchronous FULL unless asked otherwise). One connection per suite is kept
// for the life of this object; values are never cached, every read is a
// SELECT. An operation waits up to 5 s in all for another program's lock. A
// removed key's bytes are zeroed and leave the database and its log at once.
// A file that is damaged, or a database that is neither empty nor a suite,
// is refused without a change. Any thread may open and use a suite: each
// connection serialises its uses.
//
// Stored form: table `preferences(key TEXT PRIMARY KEY, type TEXT, value)`;
// `type` is one of "data", "text", "integer", "real", "boolean", "textList",
// "date"; data is a BLOB, a Boolean 0 or 1, a text list a JSON array of
// strings, a date whole milliseconds since 1970-01-01 UTC.
class SqlitePreferenceSuites final : public PreferenceSuites {
public:
    SqlitePreferenceSuites(QString folder, QString standardSuiteName,
                           SqliteSynchronous synchronous = SqliteSynchronous::full);
    ~SqlitePreferenceSuites() override;

    // `$XDG_CONFIG_HOME/quillvane`, or `~/.config/quillvane` when that is unset.
    static QString defaultFolder();
    // A suite name usable as a file name: [A-Za-z0-9._-] only, not starting
    // with a dot, at most 200 characters.
    static bool isValidSuiteName(const QString &name);

    std::shared_ptr<PreferenceSuite> open(const QString &name) override;
    QString standardSuiteName() const override { return m_standardSuiteName; }

    QString folder() const { return m_folder; }
    QString databasePath(const QString &name) const;

private:
    std::shared_ptr<SqliteSuiteConnection> connection(const QString &name);

    const QString m_folder;
    const QString m_standardSuiteName;
    const SqliteSynchronous m_synchronous;
    std::mutex m_mutex;
    QHash<QString, std::shared_ptr<SqliteSuiteConnection>> m_connections;
    QHash<QString, std::shared_ptr<PreferenceSuite>> m_opened;
};

} // namespace quill
