/*
 * Holds the fake preference suites and the SQLite ones to one contract: typed values,
 * compare-and-set, change stamps and opening by name. The tests after that concern SQLite alone,
 * with its file names, permissions, damaged files and use by several threads and processes. A
 * second SqlitePreferenceSuites, a raw sqlite3 connection or a helper program on the same
 * temporary folder plays the other program. Closing matters in several tests: the last connection
 * to close moves the write-ahead log into the database file and deletes the log, and the tests use
 * this to decide which of the two holds a value.
 */
#include "platform/prefs/SqlitePreferenceSuites.h"
#include "tests/support/log/CapturingLogSink.h"
#include "tests/support/prefs/FakePreferenceSuites.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <sys/stat.h>
#include <thread>

namespace quill::test {
namespace {

const QString kStandardName = QStringLiteral("com.example.standard");

QDateTime dateWithOffset()
{
    // A leap day, a non-zero millisecond part and an offset of eight hours, so that a store which
    // drops milliseconds or mixes up zones returns a different instant.
    return QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 123), QTimeZone(8 * 3600));
}

// Which typed accessors see the key as present; every other one must answer
// "other type" (or all "absent" when the key is missing).
QList<PreferenceType> presentAs(const PreferenceSuite &suite, const QString &key)
{
    QList<PreferenceType> present;
    bool anyAbsent = false;
    // Generic because each accessor returns a lookup of its own value type.
    auto check = [&](const auto &lookup, PreferenceType type) {
        if (lookup.isPresent())
            present.append(type);
        anyAbsent = anyAbsent || lookup.isAbsent();
    };
    check(suite.data(key), PreferenceType::data);
    check(suite.string(key), PreferenceType::text);
    check(suite.integer(key), PreferenceType::integer);
    check(suite.real(key), PreferenceType::real);
    check(suite.boolean(key), PreferenceType::boolean);
    check(suite.stringList(key), PreferenceType::textList);
    check(suite.date(key), PreferenceType::date);
    // Absence has to be unanimous. If one accessor finds the key, none of the others may call it
    // absent; they must say that it has another type.
    EXPECT_EQ(anyAbsent, present.isEmpty()) << key.toStdString();
    return present;
}

mode_t permissions(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    // The mask drops the file type bits, so the result compares directly with modes such as 0600.
    return info.st_mode & 0777;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes, qint64 offset = 0)
{
    // ReadWrite does not truncate, unlike WriteOnly, so bytes written at an offset replace only
    // that part of an existing file.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(offset));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Runs SQL on the file with a connection of its own (as another program would).
void executeDirectly(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char *message = nullptr;
    const int code = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    EXPECT_EQ(code, SQLITE_OK) << (message ? message : "");
    // SQLite allocates the message, so SQLite has to free it. On success the pointer is still
    // null, which sqlite3_free accepts.
    sqlite3_free(message);
    sqlite3_close(db);
}

// The behaviour every PreferenceSuites must share, run on the fake and on
// the SQLite suites, so that tests written against the fake hold for real.
struct FakeBackend {
    static std::unique_ptr<PreferenceSuites> make(const QString &) { return std::make_unique<FakePreferenceSuites>(kStandardName); }
};
struct SqliteBackend {
    static std::unique_ptr<PreferenceSuites> make(const QString &folder)
    {
        // The subfolder does not exist yet, so opening a suite has to create it.
        return std::make_unique<SqlitePreferenceSuites>(folder + QStringLiteral("/quillvane"), kStandardName);
    }
};

template<class Backend>
class PreferenceSuiteContractTest : public ::testing::Test {
protected:
    // Declared before the suites because their initialiser uses its path. Members are destroyed in
    // reverse order, so the database is closed before its folder is deleted.
    QTemporaryDir m_dir;
    std::unique_ptr<PreferenceSuites> m_suites = Backend::make(m_dir.path());
    std::shared_ptr<PreferenceSuite> m_suite = m_suites->open(kSharedSuiteName);
};

using Backends = ::testing::Types<FakeBackend, SqliteBackend>;
// Every TYPED_TEST below runs once for each backend. The fixture is a template there, which is why
// its members are reached through this.
TYPED_TEST_SUITE(PreferenceSuiteContractTest, Backends);

TYPED_TEST(PreferenceSuiteContractTest, EveryTypeRoundTripsAndIsToldApartFromOtherTypesAndAbsence)
{
    ASSERT_TRUE(this->m_suite);
    EXPECT_EQ(this->m_suite->name(), kSharedSuiteName);
    struct Case {
        const char *key;
        PreferenceValue value;
    };
    // Empty values are here because they must stay apart from missing ones. The byte array is
    // given its length since it contains a zero byte, and the list holds an empty string and a
    // text that itself looks like a JSON list.
    const QList<Case> cases = {
        {"data", QByteArray("a\0b\xff", 4)},
        {"emptyData", QByteArray()},
        {"text", QStringLiteral("naïve 汉字 \"quoted\" 😀")},
        {"emptyText", QString()},
        {"integer", std::numeric_limits<qint64>::min()},
        {"zero", qint64(0)},
        {"real", -0.125},
        {"infinity", std::numeric_limits<double>::infinity()},
        {"false", false},
        {"true", true},
        {"list", QStringList{QStringLiteral("a"), QString(), QStringLiteral("[\"x\"]"), QStringLiteral("ü")}},
        {"emptyList", QStringList()},
        {"date", dateWithOffset()},
    };
    // Everything is stored before anything is read back, so a key that disturbed another would be
    // noticed.
    for (const Case &c : cases)
        ASSERT_TRUE(this->m_suite->setValue(QString::fromLatin1(c.key), c.value)) << c.key;
    for (const Case &c : cases) {
        const QString key = QString::fromLatin1(c.key);
        EXPECT_EQ(this->m_suite->value(key), std::optional<PreferenceValue>(c.value)) << c.key;
        // Exactly one accessor may find the value, the one for its own type. A false, for example,
        // must not also be readable as the integer 0.
        EXPECT_EQ(presentAs(*this->m_suite, key), QList<PreferenceType>{preferenceTypeOf(c.value)}) << c.key;
    }
    // Dates keep their milliseconds.
    EXPECT_EQ(this->m_suite->date(QStringLiteral("date"))->toMSecsSinceEpoch(), dateWithOffset().toMSecsSinceEpoch());

    EXPECT_TRUE(presentAs(*this->m_suite, QStringLiteral("missing")).isEmpty());
    EXPECT_TRUE(this->m_suite->boolean(QStringLiteral("false")).isPresent());
    EXPECT_TRUE(this->m_suite->remove(QStringLiteral("false")));
    EXPECT_TRUE(this->m_suite->boolean(QStringLiteral("false")).isAbsent());
    EXPECT_TRUE(this->m_suite->remove(QStringLiteral("false"))) << "removing an absent key is not a failure";

    // A key takes the type of its latest value.
    ASSERT_TRUE(this->m_suite->setString(QStringLiteral("integer"), QStringLiteral("now text")));
    // The key held the smallest 64-bit integer until now. Asked for an integer it must answer
    // "other type" and not "absent", because a value is still there.
    EXPECT_TRUE(this->m_suite->integer(QStringLiteral("integer")).isOtherType());
    EXPECT_EQ(*this->m_suite->string(QStringLiteral("integer")), QStringLiteral("now text"));
}

TYPED_TEST(PreferenceSuiteContractTest, ValuesTheStoreCannotKeepAreRefusedWithoutTouchingTheStoredOne)
{
    ASSERT_TRUE(this->m_suite->setInteger(QStringLiteral("k"), 7));
    EXPECT_FALSE(this->m_suite->setDate(QStringLiteral("k"), QDateTime()));
    EXPECT_FALSE(this->m_suite->setReal(QStringLiteral("k"), std::nan("")));
    // The expected 7 does match, so the invalid date is the only reason to refuse. Reading 7
    // afterwards shows that a refused replacement does not act as a removal either.
    EXPECT_FALSE(this->m_suite->compareAndSet(QStringLiteral("k"), qint64(7), QDateTime()));
    EXPECT_EQ(*this->m_suite->integer(QStringLiteral("k")), 7);
}

TYPED_TEST(PreferenceSuiteContractTest, CompareAndSetWritesOnlyWhenTheStoredValueIsStillTheExpectedOne)
{
    using V = std::optional<PreferenceValue>;
    const QString key = QStringLiteral("k");
    // The middle character is half of a surrogate pair, which UTF-8 cannot encode. Both backends
    // must store the text as a?b and must convert an expected value in the same way before
    // comparing.
    const QString loneSurrogate = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
    struct Step {
        const char *what;
        V expected;
        V replacement;
        bool wrote;
        // Given for refused steps as well, where it repeats the value from the step before.
        V storedAfter;
    };
    // The steps share one key and each starts from what the one before left. The stored value goes
    // from 1 to "two", is removed, and then becomes a date, false, a?b and finally 4.
    const QList<Step> steps = {
        {"absent expected, absent stored", std::nullopt, qint64(1), true, qint64(1)},
        {"absent expected, value stored", std::nullopt, qint64(2), false, qint64(1)},
        {"other value expected", qint64(5), qint64(2), false, qint64(1)},
        {"same value of another type", 1.0, qint64(2), false, qint64(1)},
        {"matching value", qint64(1), QStringLiteral("two"), true, QStringLiteral("two")},
        {"matching value, removal", QStringLiteral("two"), std::nullopt, true, std::nullopt},
        {"value expected, absent stored", QStringLiteral("two"), qint64(3), false, std::nullopt},
        {"date compared by instant", std::nullopt, dateWithOffset(), true, dateWithOffset()},
        {"date in another zone", dateWithOffset().toUTC(), false, true, false},
        // Text is compared as it is stored: UTF-8 keeps no unpaired surrogate.
        {"text with an unpaired surrogate", false, loneSurrogate, true, QStringLiteral("a?b")},
        {"that text expected as written", loneSurrogate, qint64(4), true, qint64(4)},
    };
    for (const Step &step : steps) {
        EXPECT_EQ(this->m_suite->compareAndSet(key, step.expected, step.replacement), step.wrote) << step.what;
        EXPECT_EQ(this->m_suite->value(key), step.storedAfter) << step.what;
    }
}

TYPED_TEST(PreferenceSuiteContractTest, ChangeStampMovesWithEveryChangeAndOnlyThen)
{
    PreferenceSuite &suite = *this->m_suite;
    const QString key = QStringLiteral("k");
    const std::optional<quint64> first = suite.changeStamp();
    ASSERT_TRUE(first);
    EXPECT_EQ(suite.value(key), std::nullopt);
    EXPECT_EQ(suite.changeStamp(), first) << "a read changes nothing";
    // Being unique across suites, a stamp remembered for one suite cannot pass for the present
    // stamp of another.
    EXPECT_NE(this->m_suites->openStandard()->changeStamp(), first) << "stamps are unique across suites";

    // The order matters: compareAndSet expects the text "1" that the second change stores, and the
    // removal needs a value to take away.
    const struct {
        const char *what;
        std::function<bool()> change;
    } changes[] = {
        {"set", [&] { return suite.setInteger(key, 1); }},
        {"set a value of another type", [&] { return suite.setString(key, QStringLiteral("1")); }},
        {"compare and set", [&] { return suite.compareAndSet(key, QStringLiteral("1"), qint64(2)); }},
        {"remove", [&] { return suite.remove(key); }},
    };
    std::optional<quint64> last = first;
    for (const auto &c : changes) {
        ASSERT_TRUE(c.change()) << c.what;
        const std::optional<quint64> stamp = suite.changeStamp();
        EXPECT_TRUE(stamp && stamp != last) << c.what;
        // Asking for the stamp must not move it, or a caller polling for changes would see one
        // each time.
        EXPECT_EQ(suite.changeStamp(), stamp) << c.what;
        last = stamp;
    }
}

TYPED_TEST(PreferenceSuiteContractTest, OpenOrStandardOpensTheNamedSuiteWhenItCanBeOpened)
{
    const auto suite = this->m_suites->openOrStandard(kSharedSuiteName);
    ASSERT_TRUE(suite);
    EXPECT_EQ(suite->name(), kSharedSuiteName);
    // Written through the suite the fixture opened and read through the one opened here.
    ASSERT_TRUE(this->m_suite->setInteger(QStringLiteral("seen"), 1));
    EXPECT_EQ(suite->integer(QStringLiteral("seen")).valueOr(0), 1) << "two opens of a name are one suite";
    EXPECT_TRUE(this->m_suites->openStandard()->integer(QStringLiteral("seen")).isAbsent());
}

TEST(FakePreferenceSuitesTest, ScriptedFailuresLeaveTheStoredValue)
{
    FakePreferenceSuites suites(kStandardName);
    suites.setCannotOpen(kSharedSuiteName);
    const auto fallback = suites.openOrStandard(kSharedSuiteName);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->name(), kStandardName);
    // The failed attempt is recorded as well, ahead of the fallback to the standard suite.
    EXPECT_EQ(suites.openedNames(), (QStringList{kSharedSuiteName, kStandardName}));

    auto suite = suites.standardSuite();
    ASSERT_TRUE(suite->setInteger(QStringLiteral("k"), 1));
    // The set and the removal that follow use up the two failures. The compareAndSet after them
    // works, and since it expects 1, it also proves that neither failed write changed anything.
    suite->failNextWrites(2);
    EXPECT_FALSE(suite->setInteger(QStringLiteral("k"), 2));
    EXPECT_FALSE(suite->remove(QStringLiteral("k")));
    EXPECT_TRUE(suite->compareAndSet(QStringLiteral("k"), qint64(1), qint64(3)));
    suite->setWritesFail(true);
    EXPECT_FALSE(suite->setInteger(QStringLiteral("k"), 4));
    EXPECT_EQ(*suite->integer(QStringLiteral("k")), 3);
}

TEST(SqlitePreferenceSuitesFolderTest, DefaultFolderFollowsXdgConfigHome)
{
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // qgetenv gives an empty array both for an unset variable and for an empty one, so this flag
    // is needed to restore the right state at the end.
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const QString home = QDir::homePath() + QStringLiteral("/.config/quillvane");
    // Only an absolute path is used. Unset, empty and relative values all lead to
    // .config/quillvane in the home folder.
    const QList<std::pair<std::optional<QByteArray>, QString>> cases = {
        {QByteArray("/srv/config"), QStringLiteral("/srv/config/quillvane")},
        {std::nullopt, home},
        {QByteArray(), home},
        {QByteArray("relative/config"), home}, // relative paths do not count
    };
    for (const auto &[value, expected] : cases) {
        if (value)
            qputenv("XDG_CONFIG_HOME", *value);
        else
            qunsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(SqlitePreferenceSuites::defaultFolder(), expected);
    }
    if (wasSet)
        qputenv("XDG_CONFIG_HOME", saved);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

class SqlitePreferenceSuitesTest : public ::testing::Test {
protected:
    // Two levels below the temporary folder, and neither exists at first.
    QString folder() const { return m_dir.path() + QStringLiteral("/config/quillvane"); }
    QString sharedPath() const { return folder() + QStringLiteral("/group.com.halvoric.quill.sqlite"); }

    QTemporaryDir m_dir;
};

TEST_F(SqlitePreferenceSuitesTest, SuiteNamesThatCouldChangeThePathAreRefused)
{
    SqlitePreferenceSuites suites(folder(), kStandardName);
    // The last entry is one character over the limit, since the accepted names below include one
    // of exactly 200. Apart from a leading dot, the accepted characters are ASCII letters, digits,
    // dots, hyphens and underscores.
    const QStringList refused = {QString(), QStringLiteral("/"), QStringLiteral(".."), QStringLiteral("."),
                                 QStringLiteral(".hidden"), QStringLiteral("../escape"), QStringLiteral("a/b"),
                                 QStringLiteral("a\\b"), QStringLiteral("a b"), QStringLiteral("ü"),
                                 QStringLiteral("a\nb"), QString(201, QLatin1Char('a'))};
    for (const QString &name : refused)
        EXPECT_FALSE(suites.open(name)) << name.toStdString();
    // Joined to the folder without a check, "../escape" would have created this file one level up.
    EXPECT_FALSE(QFileInfo::exists(m_dir.path() + QStringLiteral("/config/escape.sqlite")));

    for (const QString &name : {kSharedSuiteName, QStringLiteral("a-b_C.9"), QString(200, QLatin1Char('a'))}) {
        EXPECT_TRUE(suites.open(name)) << name.toStdString();
        EXPECT_TRUE(QFileInfo::exists(folder() + QLatin1Char('/') + name + QStringLiteral(".sqlite")));
    }
}

TEST_F(SqlitePreferenceSuitesTest, FilesAreKeptPrivateInWalMode)
{
    // Under this mask, files and folders made with the usual modes would be readable by others
    // (0644 and 0755), so the stricter modes below have to come from the store. The mask belongs
    // to the whole process and is put back afterwards.
    const mode_t oldMask = ::umask(022);
    {
        SqlitePreferenceSuites suites(folder(), kStandardName);
        const auto suite = suites.open(kSharedSuiteName);
        ASSERT_TRUE(suite);
        ASSERT_TRUE(suite->setInteger(QStringLiteral("k"), 1));

        EXPECT_EQ(permissions(folder()), 0700u);
        // Checked while the suite is open, because closing the last connection deletes the -wal
        // and -shm files.
        for (const char *suffix : {"", "-wal", "-shm"})
            EXPECT_EQ(permissions(sharedPath() + QString::fromLatin1(suffix)), 0600u) << suffix;
    }
    ::umask(oldMask);

    // WAL mode is recorded in the database file itself, so an unrelated connection sees it after
    // the suite has closed.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(sharedPath()).constData(), &db), SQLITE_OK);
    sqlite3_stmt *statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)), "wal");
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

TEST_F(SqlitePreferenceSuitesTest, EveryReadSeesTheLatestWriteOfAnotherConnection)
{
    // Two objects on one folder have separate connections, as two programs would.
    SqlitePreferenceSuites reader(folder(), kStandardName);
    SqlitePreferenceSuites writer(folder(), kStandardName);
    const auto readSuite = reader.open(kSharedSuiteName);
    const auto writeSuite = writer.open(kSharedSuiteName);
    ASSERT_TRUE(readSuite && writeSuite);

    // The reader looks before the first write, so an answer it cached would show up as a stale
    // value in the loop.
    EXPECT_TRUE(readSuite->integer(QStringLiteral("k")).isAbsent());
    for (qint64 value : {1, 2, 3}) {
        ASSERT_TRUE(writeSuite->setInteger(QStringLiteral("k"), value));
        EXPECT_EQ(*readSuite->integer(QStringLiteral("k")), value);
    }
    ASSERT_TRUE(writeSuite->remove(QStringLiteral("k")));
    EXPECT_TRUE(readSuite->integer(QStringLiteral("k")).isAbsent());

    // compareAndSet compares with what is stored now, not with what this
    // connection saw last.
    EXPECT_TRUE(readSuite->compareAndSet(QStringLiteral("k"), std::nullopt, qint64(10)));
    // The writer itself removed the key and has not read it since, so from its side the key is
    // absent. The stored 10 must still make the comparison fail.
    EXPECT_FALSE(writeSuite->compareAndSet(QStringLiteral("k"), std::nullopt, qint64(20)));
    EXPECT_EQ(*writeSuite->integer(QStringLiteral("k")), 10);
}

TEST_F(SqlitePreferenceSuitesTest, ChangeStampMovesWithAnotherConnectionsCommits)
{
    SqlitePreferenceSuites reader(folder(), kStandardName);
    SqlitePreferenceSuites writer(folder(), kStandardName);
    const auto readSuite = reader.open(kSharedSuiteName);
    const auto writeSuite = writer.open(kSharedSuiteName);
    ASSERT_TRUE(readSuite && writeSuite);

    const std::optional<quint64> before = readSuite->changeStamp();
    ASSERT_TRUE(before);
    EXPECT_EQ(readSuite->changeStamp(), before);
    ASSERT_TRUE(writeSuite->setInteger(QStringLiteral("k"), 1));
    const std::optional<quint64> after = readSuite->changeStamp();
    EXPECT_TRUE(after && after != before);
    EXPECT_EQ(readSuite->changeStamp(), after);
    // The stored value is 1, so expecting 5 writes nothing, and the reader must not take the
    // attempt for a change.
    EXPECT_FALSE(writeSuite->compareAndSet(QStringLiteral("k"), qint64(5), qint64(6)));
    EXPECT_EQ(readSuite->changeStamp(), after) << "a comparison that wrote nothing";

    // A commit of another process.
    ASSERT_TRUE(writeSuite->setString(QStringLiteral("fromParent"), QStringLiteral("hello")));
    // Taken after this process's last write, so a different stamp later on can only come from the
    // helper.
    const std::optional<quint64> beforeProcess = readSuite->changeStamp();
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The arguments are folder, suite, key prefix and count. With "other" and 1 the helper is
    // expected to write the single key other.0 with the value 0.
    process.start(QStringLiteral(QUILL_PREFERENCE_WRITER), {folder(), kSharedSuiteName, QStringLiteral("other"), QStringLiteral("1")});
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0);
    EXPECT_NE(readSuite->changeStamp(), beforeProcess);
    EXPECT_EQ(readSuite->integer(QStringLiteral("other.0")).valueOr(-1), 0);
}

TEST_F(SqlitePreferenceSuitesTest, StoredRowsThatDoNotMatchTheirTypeReadAsAbsent)
{
    {
        // Opened and closed once so that the store creates its own table before rows are put in
        // behind its back.
        SqlitePreferenceSuites suites(folder(), kStandardName);
        ASSERT_TRUE(suites.open(kSharedSuiteName));
    }
    // One bad row for each kind of mismatch: a list holding a number, a list that is not JSON, a
    // boolean other than 0 or 1, a date that is no date and an unknown type name. The last row is
    // valid and must stay readable next to them.
    executeDirectly(sharedPath(),
                    "INSERT INTO preferences VALUES ('list', 'textList', '[1]'), ('list2', 'textList', 'not json'),"
                    "('flag', 'boolean', 2), ('when', 'date', 'yesterday'), ('odd', 'mystery', 'x'),"
                    "('ok', 'integer', 5)");
    ScopedLogCapture log;
    SqlitePreferenceSuites suites(folder(), kStandardName);
    const auto suite = suites.open(kSharedSuiteName);
    ASSERT_TRUE(suite);
    for (const char *key : {"list", "list2", "flag", "when", "odd"})
        EXPECT_EQ(suite->value(QString::fromLatin1(key)), std::nullopt) << key;
    EXPECT_EQ(*suite->integer(QStringLiteral("ok")), 5);
    // One line for each of the five bad rows read above, and none for the valid one.
    EXPECT_EQ(log->withEvent(QStringLiteral("preferenceValueUnreadable")).size(), 5);
}

// A database that cannot be read, or that another program keeps, is
// reported, left byte for byte as it is, and the caller falls back to its
// standard suite.
TEST_F(SqlitePreferenceSuitesTest, UnreadableOrForeignDatabaseIsReportedAtOpenAndNeverWrittenOver)
{
    struct Case {
        const char *what;
        // Builds the bad file at the path the shared suite would use, before any store under test
        // has opened it.
        std::function<void(const QString &path)> damage;
    };
    const QList<Case> cases = {
        {"garbage file",
         [](const QString &path) { writeFile(path, QByteArray(8192, '\x5a') + "not a database"); }},
        {"damaged table page",
         [this](const QString &path) {
             {
                 SqlitePreferenceSuites suites(folder(), kStandardName);
                 const auto suite = suites.open(kSharedSuiteName);
                 ASSERT_TRUE(suite);
                 for (int i = 0; i < 50; ++i)
                     ASSERT_TRUE(suite->setInteger(QStringLiteral("key%1").arg(i), i));
             } // closing the last connection moves the log into the file
             // If the log were still there, the rows could be read from it and the damage below
             // might go unnoticed.
             ASSERT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
             // The first page keeps the file header and the schema intact, so the file still looks
             // like a valid database and the damage shows only when the table itself is read.
             writeFile(path, QByteArray(512, '\xa5'), 4096); // the table's page, after the schema page
         }},
        {"preferences table of another shape",
         [](const QString &path) {
             // This table shares its name with the store's own but has other columns, so finding a
             // table called preferences is not proof enough.
             executeDirectly(path, "CREATE TABLE preferences (id INTEGER PRIMARY KEY, name TEXT);"
                                   "INSERT INTO preferences (name) VALUES ('theirs')");
         }},
        {"another program's tables",
         [](const QString &path) { executeDirectly(path, "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('x')"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Also deletes the standard suite's file from the previous case, so each fallback starts
        // from nothing.
        QDir(folder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder()));
        c.damage(sharedPath());
        const QByteArray before = readFile(sharedPath());

        ScopedLogCapture log;
        SqlitePreferenceSuites suites(folder(), kStandardName);
        EXPECT_FALSE(suites.open(kSharedSuiteName));
        const auto fallback = suites.openOrStandard(kSharedSuiteName);
        ASSERT_TRUE(fallback);
        EXPECT_EQ(fallback->name(), kStandardName);
        EXPECT_TRUE(fallback->setBoolean(QStringLiteral("k"), true));

        // Compared inside EXPECT_TRUE, so a failure prints the message and not the bytes of two
        // whole files.
        EXPECT_TRUE(readFile(sharedPath()) == before) << "the file was changed";
        // A leftover log would mean that the store had begun to use the foreign file in WAL mode.
        EXPECT_FALSE(QFileInfo::exists(sharedPath() + QStringLiteral("-wal")));
        const auto failures = log->withEvent(QStringLiteral("preferenceSuiteOpenFailed"));
        ASSERT_FALSE(failures.isEmpty());
        EXPECT_EQ(failures[0].subsystem, QStringLiteral("com.halvoric.inputmethod.Quillvane"));
        EXPECT_EQ(failures[0].category, QStringLiteral("Preferences"));
        EXPECT_EQ(failures[0].value(QStringLiteral("suite")), kSharedSuiteName);
        EXPECT_FALSE(failures[0].value(QStringLiteral("sqliteError")).isEmpty());
    }
}

// A removed value (say a plain-text key moved into the keychain) must not
// stay readable in the database or its log while the programs keep running.
TEST_F(SqlitePreferenceSuitesTest, ARemovedValueLeavesTheDatabaseAndItsLogAtOnce)
{
    // Long unusual strings, so that a search through the raw bytes cannot hit one by chance.
    const QString older = QStringLiteral("older-secret-7f3a9c1e5b");
    const QString newer = QStringLiteral("newer-secret-2d8e4f6a0c");
    {
        // This value is stored and closed first so that it ends up in the database file. The newer
        // one is written later and stays in the log while the suite is open, so both places where
        // a removed value could linger are covered.
        SqlitePreferenceSuites suites(folder(), kStandardName);
        const auto suite = suites.open(kSharedSuiteName);
        ASSERT_TRUE(suite && suite->setString(QStringLiteral("older"), older));
    } // closing moves it from the log into the database file
    SqlitePreferenceSuites suites(folder(), kStandardName);
    const auto suite = suites.open(kSharedSuiteName);
    ASSERT_TRUE(suite);
    ASSERT_TRUE(suite->setString(QStringLiteral("newer"), newer));
    ASSERT_TRUE(suite->setString(QStringLiteral("kept"), QStringLiteral("kept")));
    const QString walPath = sharedPath() + QStringLiteral("-wal");
    // Confirms the starting point. If either value were not where the test expects it, the checks
    // after the removal would prove nothing.
    ASSERT_TRUE(readFile(sharedPath()).contains(older.toUtf8()));
    ASSERT_TRUE(readFile(walPath).contains(newer.toUtf8()));

    auto holdsAnywhere = [&](const QString &secret) {
        return readFile(sharedPath()).contains(secret.toUtf8()) || readFile(walPath).contains(secret.toUtf8());
    };
    // By default SQLite only marks deleted space as free and keeps old pages in the log, so the
    // bytes would remain. Both ways of deleting are tried: remove for the value in the database
    // file, and compareAndSet with no replacement for the one in the log.
    ASSERT_TRUE(suite->remove(QStringLiteral("older")));
    EXPECT_FALSE(holdsAnywhere(older));
    ASSERT_TRUE(suite->compareAndSet(QStringLiteral("newer"), PreferenceValue(newer), std::nullopt));
    EXPECT_FALSE(holdsAnywhere(newer));
    EXPECT_EQ(suite->string(QStringLiteral("kept")).valueOr({}), QStringLiteral("kept"));
}

// Another program that writes back to back frees the lock only for moments:
// here it writes for 250 ms at a time, never backing off from a busy lock,
// then pauses for 2 ms. Each write of ours must find such a moment within
// its time limit (a wait that backs off to 100 ms between tries mostly
// misses them).
TEST_F(SqlitePreferenceSuitesTest, AWriteIsNotStarvedByAnotherProgramWritingBackToBack)
{
    SqlitePreferenceSuites suites(folder(), kStandardName);
    const auto suite = suites.open(kSharedSuiteName);
    ASSERT_TRUE(suite);
    std::atomic<bool> writing = false;
    std::atomic<bool> done = false;
    std::thread other([&] {
        using namespace std::chrono;
        sqlite3 *db = nullptr;
        EXPECT_EQ(sqlite3_open(QFile::encodeName(sharedPath()).constData(), &db), SQLITE_OK);
        sqlite3_wal_autocheckpoint(db, 0); // a checkpoint would free the lock for longer
        while (!done) {
            for (const auto burstEnd = steady_clock::now() + 250ms; !done && steady_clock::now() < burstEnd;) {
                // BEGIN IMMEDIATE takes the write lock at once. This connection has no busy
                // timeout, so a refused attempt returns immediately and the loop tries again
                // without a pause.
                if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
                    continue;
                // Writing 2000 rows in one transaction keeps the lock held for nearly all of a
                // burst.
                EXPECT_EQ(sqlite3_exec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
                                       "INSERT OR REPLACE INTO preferences SELECT 'other.' || i, 'integer', random() FROM n;"
                                       "COMMIT",
                                       nullptr, nullptr, nullptr),
                          SQLITE_OK);
                writing = true;
            }
            std::this_thread::sleep_for(2ms);
        }
        sqlite3_close(db);
    });
    // Waits for the other thread's first commit, so that our writes really meet a competing
    // writer.
    while (!writing)
        std::this_thread::yield();
    for (int i = 0; i < 6; ++i) {
        if (!suite->setInteger(QStringLiteral("ours.%1").arg(i), i)) {
            ADD_FAILURE() << "write " << i << " failed";
            // Leaves the loop instead of using ASSERT, which would return from the test with the
            // thread still running. Destroying a thread that has not been joined ends the program.
            break;
        }
    }
    done = true;
    other.join();
}

TEST_F(SqlitePreferenceSuitesTest, AFolderThatCannotBeCreatedGivesNoSuite)
{
    // A plain file stands where the parent folder should be, so the folder cannot be made. The
    // standard suite would live in the same folder, so the fallback fails as well and the result
    // is null.
    writeFile(m_dir.path() + QStringLiteral("/config"), "a file, not a folder");
    ScopedLogCapture log;
    SqlitePreferenceSuites suites(folder(), kStandardName);
    EXPECT_FALSE(suites.openOrStandard(kSharedSuiteName));
    EXPECT_FALSE(log->withEvent(QStringLiteral("preferenceSuiteOpenFailed")).isEmpty());
}

TEST_F(SqlitePreferenceSuitesTest, OneSuiteUsedFromTwoThreadsKeepsEveryWrite)
{
    SqlitePreferenceSuites suites(folder(), kStandardName);
    const auto suite = suites.open(kSharedSuiteName);
    ASSERT_TRUE(suite);
    constexpr int kCount = 200;
    // Each thread reads its own write back at once, so a value mixed up between threads is caught
    // as well as a lost one.
    auto work = [&](const QString &prefix) {
        for (int i = 0; i < kCount; ++i) {
            const QString key = prefix + QString::number(i);
            EXPECT_TRUE(suite->setInteger(key, i));
            EXPECT_EQ(suite->integer(key).valueOr(-1), i);
        }
    };
    // Different prefixes keep the keys apart: neither thread overwrites the other, and all 400
    // keys must be there at the end.
    std::thread first(work, QStringLiteral("a"));
    std::thread second(work, QStringLiteral("b"));
    first.join();
    second.join();
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(suite->integer(QStringLiteral("a%1").arg(i)).valueOr(-1), i);
        EXPECT_EQ(suite->integer(QStringLiteral("b%1").arg(i)).valueOr(-1), i);
    }
}

TEST_F(SqlitePreferenceSuitesTest, ASuiteOpenedFromTwoThreadsAtOnceIsOneSuite)
{
    // As a program opens its first suites on a worker thread while its main
    // thread may already want them.
    for (int round = 0; round < 20; ++round) {
        // A new object for each round, because the race exists only while the suite is not open
        // yet. Twenty rounds give the two threads more chances to collide.
        SqlitePreferenceSuites suites(folder(), kStandardName);
        std::shared_ptr<PreferenceSuite> fromWorker;
        std::thread worker([&] { fromWorker = suites.open(kSharedSuiteName); });
        const std::shared_ptr<PreferenceSuite> fromHere = suites.open(kSharedSuiteName);
        worker.join();
        // The worker's result is looked at only after the join, which makes its write to
        // fromWorker visible to this thread.
        ASSERT_TRUE(fromHere);
        // Compares pointers, so two objects on the same file would fail even if they held the same
        // values.
        EXPECT_EQ(fromWorker, fromHere);
        EXPECT_EQ(suites.open(kSharedSuiteName), fromHere);
    }
}

// Two helper processes and this one write different keys of one suite at the
// same time and share one counter through compareAndSet: no key and no
// increment may be lost, and this process reads the others' writes through
// the connection it held open all along.
TEST_F(SqlitePreferenceSuitesTest, ProcessesWritingOneSuiteAtOnceLoseNothing)
{
    constexpr int kCount = 300;
    SqlitePreferenceSuites suites(folder(), kStandardName);
    const auto suite = suites.open(kSharedSuiteName);
    ASSERT_TRUE(suite);
    ASSERT_TRUE(suite->setString(QStringLiteral("fromParent"), QStringLiteral("hello")));
    // Reads a helper's key before it exists, so that this connection would return a stale answer
    // later if it kept one.
    EXPECT_TRUE(suite->integer(QStringLiteral("first.0")).isAbsent());

    QList<std::shared_ptr<QProcess>> writers;
    for (const char *prefix : {"first", "second"}) {
        auto process = std::make_shared<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(QUILL_PREFERENCE_WRITER),
                       {folder(), kSharedSuiteName, QString::fromLatin1(prefix), QString::number(kCount)});
        // Both helpers are running before this process starts its own loop, so that the three sets
        // of writes overlap.
        ASSERT_TRUE(process->waitForStarted());
        writers.append(process);
    }
    for (int i = 0; i < kCount; ++i) {
        ASSERT_TRUE(suite->setInteger(QStringLiteral("parent.%1").arg(i), i));
        // Repeats until its own increment is stored. If this process reads 41 and a helper then
        // stores 42, the comparison with 41 fails, the next round reads 42 and 43 is written.
        for (;;) {
            const auto current = suite->integer(QStringLiteral("counter"));
            // A missing counter has to be expected as absent, not as 0. Otherwise the first
            // increment would never match and the loop would not end.
            const std::optional<PreferenceValue> expected =
                current ? std::optional<PreferenceValue>(*current) : std::nullopt;
            if (suite->compareAndSet(QStringLiteral("counter"), expected, qint64(current.valueOr(0) + 1)))
                break;
        }
    }
    // The totals are checked only after both helpers have ended normally, since a helper that
    // stopped early would look like lost writes.
    for (const auto &process : writers) {
        ASSERT_TRUE(process->waitForFinished(120000));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0);
    }

    for (const char *prefix : {"first", "second", "parent"})
        for (int i = 0; i < kCount; ++i)
            EXPECT_EQ(suite->integer(QStringLiteral("%1.%2").arg(QString::fromLatin1(prefix)).arg(i)).valueOr(-1), i)
                << prefix << i;
    // Each of the three processes adds 300, which makes 900. A lower number means that two of them
    // stored the same increment.
    EXPECT_EQ(suite->integer(QStringLiteral("counter")).valueOr(0), 3 * kCount);
}

} // namespace
} // namespace quill::test
