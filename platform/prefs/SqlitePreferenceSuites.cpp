#include "platform/prefs/SqlitePreferenceSuites.h"

#include "platform/json/Json.h"
#include "platform/log/Log.h"
#include "platform/log/Loggers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quill {

namespace {

// How long one operation may wait for another connection's lock in all.
constexpr std::chrono::milliseconds kBusyLimit{5000};
constexpr qsizetype kMaxSuiteNameLength = 200;
// The log index of a database in WAL mode: its pages' size, and its header,
// kept twice at its start (SQLite's WAL-index format).
constexpr int kWalIndexPageSize = 32768;
using WalIndexHeader = std::array<unsigned char, 48>;

// The stored raw values of the type column, in one place.
struct StoredTypeName {
    PreferenceType type;
    const char *name;
};
constexpr StoredTypeName kStoredTypeNames[] = {
    {PreferenceType::data, "data"},       {PreferenceType::text, "text"},
    {PreferenceType::integer, "integer"}, {PreferenceType::real, "real"},
    {PreferenceType::boolean, "boolean"}, {PreferenceType::textList, "textList"},
    {PreferenceType::date, "date"},
};

const char *storedTypeName(PreferenceType type)
{
    for (const StoredTypeName &entry : kStoredTypeNames)
        if (entry.type == type)
            return entry.name;
    return nullptr;
}

std::optional<PreferenceType> storedType(const char *name)
{
    if (!name)
        return std::nullopt;
    for (const StoredTypeName &entry : kStoredTypeNames)
        if (std::strcmp(entry.name, name) == 0)
            return entry.type;
    return std::nullopt;
}

// The value as it reads back: dates in UTC to the millisecond, text as its
// UTF-8 gives it back (an unpaired surrogate comes back as "?"), so that
// compareAndSet compares like with like. Values the database cannot keep (an
// invalid date, NaN, which SQLite turns into NULL) give nullopt.
std::optional<PreferenceValue> storableForm(const PreferenceValue &value)
{
    if (const QString *text = std::get_if<QString>(&value))
        return PreferenceValue(QString::fromUtf8(text->toUtf8()));
    if (const QDateTime *date = std::get_if<QDateTime>(&value)) {
        if (!date->isValid())
            return std::nullopt;
        return PreferenceValue(QDateTime::fromMSecsSinceEpoch(date->toMSecsSinceEpoch(), Qt::UTC));
    }
    if (const double *real = std::get_if<double>(&value); real && std::isnan(*real))
        return std::nullopt;
    return value;
}

// Binds a storable value (see storableForm) as the type and value parameters.
void bindValue(sqlite3_stmt *statement, int typeIndex, int valueIndex, const PreferenceValue &value)
{
    sqlite3_bind_text(statement, typeIndex, storedTypeName(preferenceTypeOf(value)), -1, SQLITE_STATIC);
    std::visit(
        [&](const auto &v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, QByteArray>) {
                if (v.isEmpty())
                    sqlite3_bind_zeroblob(statement, valueIndex, 0); // a null pointer would bind NULL
                else
                    sqlite3_bind_blob64(statement, valueIndex, v.constData(), sqlite3_uint64(v.size()), SQLITE_TRANSIENT);
            } else if constexpr (std::is_same_v<T, QString>) {
                const QByteArray utf8 = v.toUtf8();
                sqlite3_bind_text64(statement, valueIndex, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                                    SQLITE_UTF8);
            } else if constexpr (std::is_same_v<T, qint64>) {
                sqlite3_bind_int64(statement, valueIndex, v);
            } else if constexpr (std::is_same_v<T, double>) {
                sqlite3_bind_double(statement, valueIndex, v);
            } else if constexpr (std::is_same_v<T, bool>) {
                sqlite3_bind_int(statement, valueIndex, v ? 1 : 0);
            } else if constexpr (std::is_same_v<T, QStringList>) {
                const QByteArray text = json::encode(QJsonArray::fromStringList(v));
                sqlite3_bind_text64(statement, valueIndex, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                    SQLITE_UTF8);
            } else if constexpr (std::is_same_v<T, QDateTime>) {
                sqlite3_bind_int64(statement, valueIndex, v.toMSecsSinceEpoch());
            }
        },
        value);
}

QString columnText(sqlite3_stmt *statement, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

// Decodes the current row's type and value columns; nullopt when the stored
// form does not match its type (written by something else, or damaged).
std::optional<PreferenceValue> columnValue(sqlite3_stmt *statement, int typeColumn, int valueColumn)
{
    const auto type = storedType(reinterpret_cast<const char *>(sqlite3_column_text(statement, typeColumn)));
    if (!type)
        return std::nullopt;
    const int columnType = sqlite3_column_type(statement, valueColumn);
    switch (*type) {
    case PreferenceType::data:
        if (columnType != SQLITE_BLOB)
            return std::nullopt;
        return PreferenceValue(QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, valueColumn)),
                                          sqlite3_column_bytes(statement, valueColumn)));
    case PreferenceType::text:
        if (columnType != SQLITE_TEXT)
            return std::nullopt;
        return PreferenceValue(columnText(statement, valueColumn));
    case PreferenceType::integer:
        if (columnType != SQLITE_INTEGER)
            return std::nullopt;
        return PreferenceValue(qint64(sqlite3_column_int64(statement, valueColumn)));
    case PreferenceType::real:
        if (columnType != SQLITE_FLOAT && columnType != SQLITE_INTEGER)
            return std::nullopt;
        return PreferenceValue(sqlite3_column_double(statement, valueColumn));
    case PreferenceType::boolean: {
        if (columnType != SQLITE_INTEGER)
            return std::nullopt;
        const sqlite3_int64 flag = sqlite3_column_int64(statement, valueColumn);
        if (flag != 0 && flag != 1)
            return std::nullopt;
        return PreferenceValue(flag == 1);
    }
    case PreferenceType::textList: {
        if (columnType != SQLITE_TEXT)
            return std::nullopt;
        const auto array = json::parseArray(columnText(statement, valueColumn).toUtf8());
        if (!array)
            return std::nullopt;
        QStringList list;
        list.reserve(array->size());
        for (const QJsonValue &element : *array) {
            if (!element.isString())
                return std::nullopt;
            list.append(element.toString());
        }
        return PreferenceValue(list);
    }
    case PreferenceType::date:
        if (columnType != SQLITE_INTEGER)
            return std::nullopt;
        return PreferenceValue(QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(statement, valueColumn), Qt::UTC));
    }
    return std::nullopt;
}

// Resets a cached statement when a use of it ends, however it ends.
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt *statement) : m_statement(statement) {}
    ~StatementUse()
    {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    StatementUse(const StatementUse &) = delete;
    StatementUse &operator=(const StatementUse &) = delete;
    sqlite3_stmt *get() const { return m_statement; }

private:
    sqlite3_stmt *m_statement;
};

QString sqliteMessage(sqlite3 *db, int code)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code));
}

} // namespace

// One open database: the connection, its cached statements and the mutex
// that serialises every use of them.
class SqliteSuiteConnection {
public:
    SqliteSuiteConnection(QString name, sqlite3 *db) : m_name(std::move(name)), m_db(db) {}
    ~SqliteSuiteConnection()
    {
        for (sqlite3_stmt *statement : {m_select, m_upsert, m_delete, m_begin, m_commit, m_rollback})
            sqlite3_finalize(statement);
        sqlite3_close_v2(m_db);
    }
    SqliteSuiteConnection(const SqliteSuiteConnection &) = delete;
    SqliteSuiteConnection &operator=(const SqliteSuiteConnection &) = delete;

    // Checks the file and prepares it for use. Nothing is written before the
    // file has read back as a sound database that is empty or ours.
    bool prepare(SqliteSynchronous synchronous)
    {
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_handler(m_db, &SqliteSuiteConnection::waitWhileBusy, this);
        m_busyDeadline = std::chrono::steady_clock::now() + kBusyLimit;
        // SQLite quietly opens a write-protected file for reading only; such
        // a suite could never keep a write.
        if (sqlite3_db_readonly(m_db, "main") == 1) {
            logFailure("open", SQLITE_READONLY, QString::fromUtf8(sqlite3_errstr(SQLITE_READONLY)));
            return false;
        }
        if (!isEmptyOrOurs() || !quickCheck())
            return false;
        if (!setWalJournal())
            return false;
        const char *sync = synchronous == SqliteSynchronous::full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL";
        // Deleted values are overwritten with zeros, so a removed key's bytes
        // leave the file (see eraseRemovedContent).
        if (!execute(sync, "synchronous") || !execute("PRAGMA secure_delete=ON", "secureDelete"))
            return false;
        if (!execute("CREATE TABLE IF NOT EXISTS preferences ("
                     "key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value) WITHOUT ROWID",
                     "createTable"))
            return false;
        const bool prepared = prepareStatement(&m_select, "SELECT type, value FROM preferences WHERE key = ?1")
            && prepareStatement(&m_upsert,
                                "INSERT INTO preferences (key, type, value) VALUES (?1, ?2, ?3) "
                                "ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value")
            && prepareStatement(&m_delete, "DELETE FROM preferences WHERE key = ?1")
            && prepareStatement(&m_begin, "BEGIN IMMEDIATE") && prepareStatement(&m_commit, "COMMIT")
            && prepareStatement(&m_rollback, "ROLLBACK");
        m_opened = prepared;
        return prepared;
    }

    std::optional<PreferenceValue> value(const QString &key)
    {
        const auto lock = beginOperation();
        std::optional<PreferenceValue> result;
        readLocked(key, &result);
        return result;
    }

    bool setValue(const QString &key, const PreferenceValue &value)
    {
        const auto stored = storableForm(value);
        if (!stored) {
            logs::preferences().error(QStringLiteral("preferenceValueRefused"),
                                      {{QStringLiteral("suite"), m_name},
                                       {QStringLiteral("type"), QString::fromLatin1(storedTypeName(preferenceTypeOf(value)))}});
            return false;
        }
        const auto lock = beginOperation();
        return writeLocked(key, &*stored);
    }

    bool remove(const QString &key)
    {
        const auto lock = beginOperation();
        if (!writeLocked(key, nullptr))
            return false;
        if (sqlite3_changes(m_db) > 0)
            eraseRemovedContent();
        return true;
    }

    bool compareAndSet(const QString &key, const std::optional<PreferenceValue> &expected,
                       const std::optional<PreferenceValue> &replacement)
    {
        std::optional<PreferenceValue> expectedStored;
        if (expected) {
            expectedStored = storableForm(*expected);
            if (!expectedStored)
                return false; // no stored value can equal it
        }
        std::optional<PreferenceValue> replacementStored;
        if (replacement) {
            replacementStored = storableForm(*replacement);
            if (!replacementStored)
                return setValue(key, *replacement); // logs the refusal, writes nothing
        }

        const auto lock = beginOperation();
        // IMMEDIATE takes the write lock before the read, so no other process
        // can write between the comparison and the write.
        if (!step(m_begin, "begin"))
            return false;
        std::optional<PreferenceValue> current;
        bool ok = readLocked(key, &current) && current == expectedStored;
        if (ok)
            ok = writeLocked(key, replacementStored ? &*replacementStored : nullptr);
        if (ok && step(m_commit, "commit")) {
            if (current && !replacementStored)
                eraseRemovedContent();
            return true;
        }
        if (!sqlite3_get_autocommit(m_db))
            step(m_rollback, "rollback");
        return false;
    }

    // Every commit of any connection rewrites the header of the log's shared
    // index (a new last frame or, after a checkpoint, new salts), so a header
    // that differs from the one seen last means the suite may have changed.
    // It is read the way SQLite reads it before a transaction, without the
    // two file-lock system calls a transaction (or PRAGMA data_version) costs.
    std::optional<quint64> changeStamp()
    {
        const auto lock = beginOperation();
        const std::optional<WalIndexHeader> header = walIndexHeader();
        if (!header) {
            m_stampHeader.reset();
            return std::nullopt;
        }
        if (!m_stamp || header != m_stampHeader) {
            m_stamp = PreferenceSuite::newChangeStamp();
            m_stampHeader = header;
        }
        return m_stamp;
    }

private:
    // The index header as SQLite's own readers take it: the first of its two
    // copies, a barrier, then the second (a writer writes them in the other
    // order). Nullopt when the copies differ (a commit is under way) or the
    // index is not mapped.
    std::optional<WalIndexHeader> walIndexHeader()
    {
        // The database file's handle lives as long as the connection: asked
        // for once.
        if (!m_file && sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &m_file) != SQLITE_OK)
            m_file = nullptr;
        sqlite3_file *file = m_file;
        if (!file || !file->pMethods || file->pMethods->iVersion < 2 || !file->pMethods->xShmMap)
            return std::nullopt;
        volatile void *region = nullptr;
        if (file->pMethods->xShmMap(file, 0, kWalIndexPageSize, 0, &region) != SQLITE_OK || !region)
            return std::nullopt;
        const auto *bytes = static_cast<const volatile unsigned char *>(region);
        WalIndexHeader first;
        WalIndexHeader second;
        std::copy(bytes, bytes + first.size(), first.begin());
        std::atomic_thread_fence(std::memory_order_seq_cst);
        std::copy(bytes + first.size(), bytes + 2 * first.size(), second.begin());
        if (first != second)
            return std::nullopt;
        return first;
    }

    // Takes this connection for one operation, which may then wait up to
    // kBusyLimit in all for other connections' locks.
    std::unique_lock<std::mutex> beginOperation()
    {
        std::unique_lock lock(m_mutex);
        m_busyDeadline = std::chrono::steady_clock::now() + kBusyLimit;
        return lock;
    }

    // SQLite's own busy handler backs off to 100 ms between tries, and a
    // writer that keeps missing the short gaps between another program's
    // transactions starves past its time-out. Trying every millisecond or so
    // (jittered, so two waiters do not move in step) until the operation's
    // deadline finds those gaps.
    static int waitWhileBusy(void *self, int /*tries*/)
    {
        const auto *connection = static_cast<const SqliteSuiteConnection *>(self);
        if (std::chrono::steady_clock::now() >= connection->m_busyDeadline)
            return 0;
        std::this_thread::sleep_for(std::chrono::microseconds(QRandomGenerator::global()->bounded(500, 1500)));
        return 1;
    }

    // A removed value's zeroed page reaches the database file only at a
    // checkpoint, and older frames of the log still hold it until the log is
    // emptied: do both now rather than when the last connection closes.
    void eraseRemovedContent()
    {
        const int code = sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        if (code != SQLITE_OK)
            logFailure("checkpoint", code, sqliteMessage(m_db, code));
    }

    // True for a new, empty database and for one whose `preferences` table
    // has our columns. Only reads: a file of another program is refused as
    // it is.
    bool isEmptyOrOurs()
    {
        const auto objects = singleRowText("SELECT count(*) FROM sqlite_schema", "readSchema");
        if (!objects)
            return false;
        if (*objects == QLatin1String("0"))
            return true;
        const auto columns = singleRowText("SELECT group_concat(name || ':' || pk, ',') FROM "
                                           "(SELECT name, pk FROM pragma_table_info('preferences') ORDER BY cid)",
                                           "readSchema");
        if (!columns)
            return false;
        if (*columns != QLatin1String("key:1,type:0,value:0")) {
            logFailure("readSchema", SQLITE_NOTADB, QStringLiteral("not a preference suite"));
            return false;
        }
        return true;
    }

    // Runs a statement that answers no rows (or whose rows are not needed).
    bool execute(const char *sql, const char *what)
    {
        char *message = nullptr;
        const int code = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
        if (code == SQLITE_OK)
            return true;
        logFailure(what, code, message ? QString::fromUtf8(message) : sqliteMessage(m_db, code));
        sqlite3_free(message);
        return false;
    }

    // The first column of the statement's first row (empty for NULL);
    // nullopt, logged, when the statement fails or answers no row.
    std::optional<QString> singleRowText(const char *sql, const char *what)
    {
        sqlite3_stmt *statement = nullptr;
        int code = sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr);
        QString text;
        if (code == SQLITE_OK) {
            code = sqlite3_step(statement);
            if (code == SQLITE_ROW)
                text = columnText(statement, 0);
        }
        const QString message = sqliteMessage(m_db, code);
        sqlite3_finalize(statement);
        if (code != SQLITE_ROW) {
            logFailure(what, code, message);
            return std::nullopt;
        }
        return text;
    }

    bool quickCheck()
    {
        const auto firstRow = singleRowText("PRAGMA quick_check", "quickCheck");
        if (!firstRow)
            return false;
        if (*firstRow != QLatin1String("ok")) {
            logFailure("quickCheck", SQLITE_CORRUPT, firstRow->left(200));
            return false;
        }
        return true;
    }

    bool setWalJournal()
    {
        const auto mode = singleRowText("PRAGMA journal_mode=WAL", "journalMode");
        if (!mode)
            return false;
        if (mode->compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
            logFailure("journalMode", SQLITE_ERROR, QStringLiteral("journal mode %1").arg(*mode));
            return false;
        }
        return true;
    }

    bool prepareStatement(sqlite3_stmt **statement, const char *sql)
    {
        const int code = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr);
        if (code == SQLITE_OK)
            return true;
        logFailure("prepare", code, sqliteMessage(m_db, code));
        return false;
    }

    bool step(sqlite3_stmt *statement, const char *what)
    {
        StatementUse use(statement);
        const int code = sqlite3_step(statement);
        if (code == SQLITE_DONE)
            return true;
        logFailure(what, code, sqliteMessage(m_db, code));
        return false;
    }

    // Reads the key's value into `result` (nullopt when absent or unreadable);
    // false when the database could not be read.
    bool readLocked(const QString &key, std::optional<PreferenceValue> *result)
    {
        const QByteArray keyUtf8 = key.toUtf8();
        StatementUse use(m_select);
        sqlite3_bind_text64(m_select, 1, keyUtf8.constData(), sqlite3_uint64(keyUtf8.size()), SQLITE_STATIC, SQLITE_UTF8);
        const int code = sqlite3_step(m_select);
        if (code == SQLITE_DONE) {
            *result = std::nullopt;
            return true;
        }
        if (code != SQLITE_ROW) {
            logFailure("read", code, sqliteMessage(m_db, code));
            *result = std::nullopt;
            return false;
        }
        *result = columnValue(m_select, 0, 1);
        if (!*result)
            logs::preferences().error(QStringLiteral("preferenceValueUnreadable"), {{QStringLiteral("suite"), m_name}});
        return true;
    }

    // Writes `value`, or removes the key when it is null.
    bool writeLocked(const QString &key, const PreferenceValue *value)
    {
        sqlite3_stmt *statement = value ? m_upsert : m_delete;
        const QByteArray keyUtf8 = key.toUtf8();
        StatementUse use(statement);
        sqlite3_bind_text64(statement, 1, keyUtf8.constData(), sqlite3_uint64(keyUtf8.size()), SQLITE_STATIC, SQLITE_UTF8);
        if (value)
            bindValue(statement, 2, 3, *value);
        const int code = sqlite3_step(statement);
        if (code == SQLITE_DONE)
            return true;
        logFailure(value ? "write" : "remove", code, sqliteMessage(m_db, code));
        return false;
    }

    void logFailure(const char *what, int code, const QString &message) const
    {
        logs::preferences().error(m_opened ? QStringLiteral("preferenceSuiteFailed") : QStringLiteral("preferenceSuiteOpenFailed"),
                                  {{QStringLiteral("suite"), m_name},
                                   {QStringLiteral("operation"), QString::fromLatin1(what)},
                                   {QStringLiteral("sqliteCode"), QString::number(code)},
                                   {QStringLiteral("sqliteError"), message}});
    }

    const QString m_name;
    sqlite3 *m_db;
    std::mutex m_mutex;
    std::chrono::steady_clock::time_point m_busyDeadline; // of the current operation
    bool m_opened = false; // failures before this are failures to open
    sqlite3_stmt *m_select = nullptr;
    sqlite3_stmt *m_upsert = nullptr;
    sqlite3_stmt *m_delete = nullptr;
    sqlite3_stmt *m_begin = nullptr;
    sqlite3_stmt *m_commit = nullptr;
    sqlite3_stmt *m_rollback = nullptr;
    std::optional<quint64> m_stamp; // the last change stamp given
    std::optional<WalIndexHeader> m_stampHeader; // the index header when it was given
    sqlite3_file *m_file = nullptr;
};

namespace {

class SqlitePreferenceSuite final : public PreferenceSuite {
public:
    SqlitePreferenceSuite(QString name, std::shared_ptr<SqliteSuiteConnection> connection)
        : m_name(std::move(name)), m_connection(std::move(connection))
    {
    }

    QString name() const override { return m_name; }
    std::optional<PreferenceValue> value(const QString &key) const override { return m_connection->value(key); }
    bool setValue(const QString &key, const PreferenceValue &value) override { return m_connection->setValue(key, value); }
    bool remove(const QString &key) override { return m_connection->remove(key); }
    bool compareAndSet(const QString &key, const std::optional<PreferenceValue> &expected,
                       const std::optional<PreferenceValue> &replacement) override
    {
        return m_connection->compareAndSet(key, expected, replacement);
    }
    std::optional<quint64> changeStamp() const override { return m_connection->changeStamp(); }

private:
    const QString m_name;
    const std::shared_ptr<SqliteSuiteConnection> m_connection;
};

bool isSuiteNameCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '_'
        || u == '-';
}

// A refused name as it may appear in a log line: shortened, and every
// character outside the allowed set shown as '?'.
QString printableName(const QString &name)
{
    QString printable = name.left(kMaxSuiteNameLength);
    for (QChar &c : printable)
        if (!isSuiteNameCharacter(c))
            c = QLatin1Char('?');
    return printable;
}

void logOpenFailure(const QString &name, const QString &reason, const QString &detail = {})
{
    LogFields fields{{QStringLiteral("suite"), name}, {QStringLiteral("reason"), reason}};
    if (!detail.isEmpty())
        fields.append({QStringLiteral("error"), detail});
    logs::preferences().error(QStringLiteral("preferenceSuiteOpenFailed"), fields);
}

// Creates the folder (0700) and any missing parents.
bool ensureFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return true;
    const QString parent = info.absolutePath();
    if (!QFileInfo(parent).isDir() && !QDir().mkpath(parent))
        return false;
    return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || errno == EEXIST;
}

// Creates an empty database file readable by the owner only. SQLite gives
// the -wal and -shm files the main file's permissions.
bool ensureDatabaseFile(const QByteArray &path, QString *error)
{
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno == EEXIST)
        return true;
    *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

} // namespace

SqlitePreferenceSuites::SqlitePreferenceSuites(QString folder, QString standardSuiteName, SqliteSynchronous synchronous)
    : m_folder(std::move(folder)), m_standardSuiteName(std::move(standardSuiteName)), m_synchronous(synchronous)
{
}

SqlitePreferenceSuites::~SqlitePreferenceSuites() = default;

QString SqlitePreferenceSuites::defaultFolder()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The base directory rules ignore a relative path.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/quillvane");
}

bool SqlitePreferenceSuites::isValidSuiteName(const QString &name)
{
    if (name.isEmpty() || name.size() > kMaxSuiteNameLength || name.startsWith(QLatin1Char('.')))
        return false;
    return std::all_of(name.begin(), name.end(), isSuiteNameCharacter);
}

QString SqlitePreferenceSuites::databasePath(const QString &name) const
{
    return m_folder + QLatin1Char('/') + name + QStringLiteral(".sqlite");
}

std::shared_ptr<PreferenceSuite> SqlitePreferenceSuites::open(const QString &name)
{
    {
        // A suite is a name and a connection: one object per name serves
        // every caller, and opening an open suite costs a lookup (the input
        // method opens the shared suite inside its trigger key's call).
        std::lock_guard lock(m_mutex);
        if (const auto it = m_opened.constFind(name); it != m_opened.constEnd())
            return *it;
    }
    if (!isValidSuiteName(name)) {
        // The name becomes a file name: never let it reach outside the folder.
        logOpenFailure(printableName(name), QStringLiteral("invalidName"));
        return nullptr;
    }
    auto connection = this->connection(name);
    if (!connection)
        return nullptr;
    auto suite = std::make_shared<SqlitePreferenceSuite>(name, std::move(connection));
    std::lock_guard lock(m_mutex);
    // Another thread may have opened it meanwhile: its object is the one.
    if (const auto it = m_opened.constFind(name); it != m_opened.constEnd())
        return *it;
    return *m_opened.insert(name, std::move(suite));
}

std::shared_ptr<SqliteSuiteConnection> SqlitePreferenceSuites::connection(const QString &name)
{
    std::lock_guard lock(m_mutex);
    if (const auto it = m_connections.constFind(name); it != m_connections.constEnd())
        return *it;

    if (!ensureFolder(m_folder)) {
        logOpenFailure(name, QStringLiteral("folder"), QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    const QByteArray path = QFile::encodeName(databasePath(name));
    QString error;
    if (!ensureDatabaseFile(path, &error)) {
        logOpenFailure(name, QStringLiteral("file"), error);
        return nullptr;
    }
    sqlite3 *db = nullptr;
    // Our own mutex serialises each connection, so SQLite's is not needed.
    const int code = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        logOpenFailure(name, QStringLiteral("sqliteOpen"), sqliteMessage(db, code));
        sqlite3_close_v2(db);
        return nullptr;
    }
    auto connection = std::make_shared<SqliteSuiteConnection>(name, db);
    if (!connection->prepare(m_synchronous))
        return nullptr; // the failure was logged with the suite and SQLite's error
    m_connections.insert(name, connection);
    return connection;
}

} // namespace quill
