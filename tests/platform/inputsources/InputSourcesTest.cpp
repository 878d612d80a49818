// The input sources: the desktop's setting through GSettings (memory
// backend, the installed schemas), the pure list rules, and the daemon's
// engines and registry caches through libibus.

// IBus and GIO before Qt: Qt's `signals` keyword clashes with GIO's declarations.
#include <ibus.h>

#include "platform/inputsources/ibus/GSettingsInputSourceSettings.h"
#include "platform/inputsources/ibus/IbusActiveEngineWatch.h"
#include "platform/inputsources/ibus/LibIbusDaemonControl.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/files/PipeReader.h"
#include "tests/support/http/RunTask.h"
#include "tests/support/ime/ibus/PrivateIbusDaemon.h"
#include "tests/support/inputsources/SilentIbusDaemon.h"
#include "tests/support/log/CapturingLogSink.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <ctime>
#include <mutex>
#include <thread>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace quill {
namespace {

using Desktop = GSettingsInputSourceSettings::Desktop;

bool hasSchema(const char *name)
{
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    GSettingsSchema *schema = source ? g_settings_schema_source_lookup(source, name, TRUE) : nullptr;
    if (schema)
        g_settings_schema_unref(schema);
    return schema != nullptr;
}

// Writes a value the way the desktop would.
void seed(const char *schema, const char *key, GVariant *value)
{
    GSettings *settings = g_settings_new(schema);
    g_settings_set_value(settings, key, value);
    g_settings_sync();
    g_object_unref(settings);
}

QString read(const char *schema, const char *key)
{
    GSettings *settings = g_settings_new(schema);
    GVariant *value = g_settings_get_value(settings, key);
    gchar *text = g_variant_print(value, FALSE);
    const QString printed = QString::fromUtf8(text);
    g_free(text);
    g_variant_unref(value);
    g_object_unref(settings);
    return printed;
}

TEST(InputSourceRules, ListsChangeOnlyWhereTheEngineIs)
{
    using namespace inputsources;
    const InputSourceEntries entries{{QStringLiteral("xkb"), QStringLiteral("de")}, {QStringLiteral("ibus"), QStringLiteral("anthy")}};
    EXPECT_EQ(ibusEngines(entries), QStringList{QStringLiteral("anthy")});
    // The layout GNOME applies first, else its own default.
    EXPECT_EQ(firstLayout({entries[1], {QStringLiteral("xkb"), QStringLiteral("de+nodeadkeys")}, entries[0]}),
              QStringLiteral("de+nodeadkeys"));
    EXPECT_EQ(firstLayout({entries[1]}), QStringLiteral("us"));
    EXPECT_EQ(firstLayout({}), QStringLiteral("us"));
    EXPECT_EQ(withEngine(entries, QStringLiteral("anthy")), std::nullopt);
    const QPair<QString, QString> ours{QStringLiteral("ibus"), QStringLiteral("quillvane")};
    EXPECT_EQ(withEngine(entries, QStringLiteral("quillvane")), (InputSourceEntries{entries[0], entries[1], ours}));
    // GNOME's layout when it lists none stays a source beside the engine.
    EXPECT_EQ(withEngine(InputSourceEntries{}, QStringLiteral("quillvane")),
              (InputSourceEntries{{QStringLiteral("xkb"), QStringLiteral("us")}, ours}));
    // An xkb source of the same name is not the engine.
    EXPECT_EQ(withoutEngine(InputSourceEntries{{QStringLiteral("xkb"), QStringLiteral("quillvane")}}, QStringLiteral("quillvane")), std::nullopt);
    EXPECT_EQ(withoutEngine(QStringList{QStringLiteral("quillvane"), QStringLiteral("anthy"), QStringLiteral("quillvane")}, QStringLiteral("quillvane")),
              QStringList{QStringLiteral("anthy")});

    for (const char *gnome : {"GNOME", "ubuntu:GNOME", "GNOME-Classic:GNOME", "gnome"})
        EXPECT_TRUE(isGnomeDesktop(QString::fromLatin1(gnome))) << gnome;
    for (const char *other : {"", "KDE", "XFCE", "GNOME-Flashback"})
        EXPECT_FALSE(isGnomeDesktop(QString::fromLatin1(other))) << other;
}

// GNOME Shell selects the first of its recent sources when IBus becomes ready
// to it, and reads a list of one entry as no order: the engine goes first,
// every other source after it, the recent ones in their order.
TEST(InputSourceRules, TheEngineFirstAmongTheRecentSources)
{
    using namespace inputsources;
    const QPair<QString, QString> us{QStringLiteral("xkb"), QStringLiteral("us")};
    const QPair<QString, QString> de{QStringLiteral("xkb"), QStringLiteral("de")};
    const QPair<QString, QString> anthy{QStringLiteral("ibus"), QStringLiteral("anthy")};
    const QPair<QString, QString> ours{QStringLiteral("ibus"), QStringLiteral("quillvane")};
    struct Case {
        const char *name;
        InputSourceEntries recent, sources;
        std::optional<InputSourceEntries> selected;
    };
    const Case cases[] = {
        {"a fresh profile's empty list", {}, {us, ours}, InputSourceEntries{ours, us}},
        {"the recent order kept after it", {de, anthy, us}, {us, de, anthy, ours}, InputSourceEntries{ours, de, anthy, us}},
        {"moved up from where it was", {de, ours, us}, {us, de, ours}, InputSourceEntries{ours, de, us}},
        {"sources the list lacks appended", {de}, {us, de, anthy, ours}, InputSourceEntries{ours, de, us, anthy}},
        {"first already", {ours, us}, {us, ours}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(withEngineFirst(c.recent, c.sources, QStringLiteral("quillvane")), c.selected) << c.name;
}

TEST(GSettingsInputSources, GnomeListKeepsEveryOtherSourceInPlace)
{
    if (!hasSchema("org.gnome.desktop.input-sources"))
        GTEST_SKIP() << "gsettings-desktop-schemas is not installed";
    seed("org.gnome.desktop.input-sources", "sources", g_variant_new_parsed("[('xkb', 'de'), ('ibus', 'anthy'), ('xkb', 'us')]"));
    GSettingsInputSourceSettings settings(Desktop::gnome);
    EXPECT_EQ(settings.enabledEngines(), QStringList{QStringLiteral("anthy")});
    EXPECT_EQ(settings.keyboardLayout(), QStringLiteral("de"));
    ASSERT_TRUE(settings.enableEngine(QStringLiteral("quillvane")));
    ASSERT_TRUE(settings.enableEngine(QStringLiteral("quillvane")));
    EXPECT_EQ(read("org.gnome.desktop.input-sources", "sources"),
              QStringLiteral("[('xkb', 'de'), ('ibus', 'anthy'), ('xkb', 'us'), ('ibus', 'quillvane')]"));
    EXPECT_EQ(settings.enabledEngines(), (QStringList{QStringLiteral("anthy"), QStringLiteral("quillvane")}));
    ASSERT_TRUE(settings.disableEngine(QStringLiteral("quillvane")));
    EXPECT_EQ(read("org.gnome.desktop.input-sources", "sources"), QStringLiteral("[('xkb', 'de'), ('ibus', 'anthy'), ('xkb', 'us')]"));
}

// Selecting writes GNOME's recent sources and nothing else of the user's;
// disabling (the uninstall) takes the engine out of them again, where the
// shell would still select it first, and leaves the user's own in their order.
TEST(GSettingsInputSources, SelectingPutsTheEngineFirstAmongGnomesRecentSourcesAndDisablingTakesItOut)
{
    if (!hasSchema("org.gnome.desktop.input-sources"))
        GTEST_SKIP() << "gsettings-desktop-schemas is not installed";
    const char *schema = "org.gnome.desktop.input-sources";
    seed(schema, "sources", g_variant_new_parsed("[('xkb', 'de'), ('xkb', 'us'), ('ibus', 'quillvane')]"));
    seed(schema, "mru-sources", g_variant_new_parsed("[('xkb', 'us')]"));
    GSettingsInputSourceSettings settings(Desktop::gnome);
    ASSERT_TRUE(settings.selectEngine(QStringLiteral("quillvane")));
    EXPECT_EQ(read(schema, "mru-sources"), QStringLiteral("[('ibus', 'quillvane'), ('xkb', 'us'), ('xkb', 'de')]"));
    EXPECT_EQ(read(schema, "sources"), QStringLiteral("[('xkb', 'de'), ('xkb', 'us'), ('ibus', 'quillvane')]"));
    ASSERT_TRUE(settings.selectEngine(QStringLiteral("quillvane")));
    EXPECT_EQ(read(schema, "mru-sources"), QStringLiteral("[('ibus', 'quillvane'), ('xkb', 'us'), ('xkb', 'de')]"));

    ASSERT_TRUE(settings.disableEngine(QStringLiteral("quillvane")));
    EXPECT_EQ(read(schema, "sources"), QStringLiteral("[('xkb', 'de'), ('xkb', 'us')]"));
    EXPECT_EQ(read(schema, "mru-sources"), QStringLiteral("[('xkb', 'us'), ('xkb', 'de')]"));
    // Also where the recent sources alone still name it.
    seed(schema, "mru-sources", g_variant_new_parsed("[('xkb', 'de'), ('ibus', 'quillvane'), ('xkb', 'us')]"));
    ASSERT_TRUE(settings.disableEngine(QStringLiteral("quillvane")));
    EXPECT_EQ(read(schema, "mru-sources"), QStringLiteral("[('xkb', 'de'), ('xkb', 'us')]"));
    EXPECT_EQ(read(schema, "sources"), QStringLiteral("[('xkb', 'de'), ('xkb', 'us')]"));

    // IBus's own panel follows the daemon's engine: nothing to write there.
    if (hasSchema("org.freedesktop.ibus.general")) {
        seed("org.freedesktop.ibus.general", "preload-engines", g_variant_new_parsed("['anthy', 'quillvane']"));
        EXPECT_TRUE(GSettingsInputSourceSettings(Desktop::other).selectEngine(QStringLiteral("quillvane")));
        EXPECT_EQ(read("org.freedesktop.ibus.general", "preload-engines"), QStringLiteral("['anthy', 'quillvane']"));
    }
}

TEST(GSettingsInputSources, ElsewhereIbusPreloadList)
{
    if (!hasSchema("org.freedesktop.ibus.general"))
        GTEST_SKIP() << "IBus's schemas are not installed";
    seed("org.freedesktop.ibus.general", "preload-engines", g_variant_new_parsed("['anthy']"));
    GSettingsInputSourceSettings settings(Desktop::other);
    EXPECT_EQ(settings.keyboardLayout(), std::nullopt) << "IBus's own panel keeps the layout in use";
    ASSERT_TRUE(settings.enableEngine(QStringLiteral("quillvane")));
    EXPECT_EQ(read("org.freedesktop.ibus.general", "preload-engines"), QStringLiteral("['anthy', 'quillvane']"));
    ASSERT_TRUE(settings.disableEngine(QStringLiteral("quillvane")));
    EXPECT_EQ(settings.enabledEngines(), QStringList{QStringLiteral("anthy")});
    EXPECT_EQ(GSettingsInputSourceSettings::desktopOf(QStringLiteral("ubuntu:GNOME")), Desktop::gnome);
}

class DaemonControlTest : public ::testing::Test {
protected:
    void SetUp() override { test::ensureCoreApplication(); }

    IbusDaemonAnswer<QStringList> listed(LibIbusDaemonControl &control, const QStringList &names)
    {
        return test::runTask(control.listedEngines(names));
    }

    test::ManualClock clock;
    QtProcessRunner processes{clock};
};

TEST_F(DaemonControlTest, ListsWhichOfTheNamedEnginesTheRunningDaemonHasAndNothingWithoutOne)
{
    test::PrivateIbusDaemon daemon({{QStringLiteral("org.example.One"), QStringLiteral("one"), QStringLiteral("/bin/false")},
                                    {QStringLiteral("org.example.Two"), QStringLiteral("two"), QStringLiteral("/bin/false")}});
    ASSERT_TRUE(daemon.start());
    daemon.exportAddress();
    LibIbusDaemonControl control(processes);
    const QStringList asked{QStringLiteral("two"), QStringLiteral("three"), QStringLiteral("one")};
    const IbusDaemonAnswer<QStringList> engines = listed(control, asked);
    ASSERT_TRUE(engines);
    EXPECT_EQ(QSet<QString>(engines->begin(), engines->end()), (QSet<QString>{QStringLiteral("one"), QStringLiteral("two")}));
    EXPECT_EQ(listed(control, {QStringLiteral("three")}), QStringList());
    EXPECT_EQ(test::runTask(control.globalEngine()), std::nullopt);

    ASSERT_TRUE(daemon.stop());
    EXPECT_EQ(listed(control, asked), std::unexpected(IbusDaemonFailure::notRunning));
    EXPECT_FALSE(test::runTask(control.setGlobalEngine(QStringLiteral("one"))));
    qunsetenv("IBUS_ADDRESS");
}

// A daemon that takes the connection and never answers (stopped, hung): each
// query says so once its bound has passed, and none holds the thread
// meanwhile.
TEST_F(DaemonControlTest, ASilentDaemonIsNotAnsweringOnceTheBoundPassedAndHoldsNothingMeanwhile)
{
    test::SilentIbusDaemon silent;
    ASSERT_FALSE(silent.address().isEmpty());
    qputenv("IBUS_ADDRESS", silent.address().toUtf8());
    LibIbusDaemonControl::Options quick;
    quick.callTimeout = std::chrono::milliseconds(300);
    LibIbusDaemonControl control(processes, quick);
    QCoro::Task<IbusDaemonAnswer<QStringList>> listing = control.listedEngines({QStringLiteral("one")});
    QCoro::Task<std::optional<QString>> reading = control.globalEngine();
    QCoro::Task<bool> selecting = control.setGlobalEngine(QStringLiteral("one"));
    // A query that waited for its answer would have it already.
    EXPECT_FALSE(listing.isReady() || reading.isReady() || selecting.isReady()) << "a query waited for the daemon";
    EXPECT_EQ(test::runTask(std::move(listing)), std::unexpected(IbusDaemonFailure::notAnswering));
    EXPECT_EQ(test::runTask(std::move(reading)), std::nullopt);
    EXPECT_FALSE(test::runTask(std::move(selecting)));
    qunsetenv("IBUS_ADDRESS");
}

// A daemon stopped when the engine is first asked for: the question returns
// at once, unanswered, and once the daemon answers again (asked a bound
// later) its announcements are followed.
TEST_F(DaemonControlTest, TheActiveEngineOfAStoppedDaemonIsFollowedOnceItAnswersAgain)
{
    test::PrivateIbusDaemon daemon(QList<test::PrivateIbusDaemon::Component>{});
    ASSERT_TRUE(daemon.start());
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("IBUS_ADDRESS"), daemon.address());
    ASSERT_EQ(::kill(pid_t(daemon.pid()), SIGSTOP), 0);
    // A watch that waited for the stopped daemon would wait for good: it is
    // woken within a guard, which then fails the test instead of hanging it.
    std::mutex guarding;
    std::condition_variable past;
    bool asked = false;
    std::thread guard([&] {
        std::unique_lock lock(guarding);
        if (!past.wait_for(lock, std::chrono::seconds(10), [&] { return asked; }))
            ::kill(pid_t(daemon.pid()), SIGCONT);
    });
    IbusActiveEngineWatch watch(environment, nullptr, std::chrono::milliseconds(300));
    QElapsedTimer held;
    held.start();
    EXPECT_EQ(watch.engine(), std::nullopt);
    EXPECT_LT(held.elapsed(), 5000) << "the watch waited for the daemon";
    {
        const std::lock_guard lock(guarding);
        asked = true;
    }
    past.notify_all();
    guard.join();
    int told = 0;
    QObject context;
    watch.onChanged(&context, [&told] { ++told; });
    // Past the first bound, so that the watch asks again.
    test::spinUntil([] { return false; }, std::chrono::milliseconds(500));
    ASSERT_EQ(::kill(pid_t(daemon.pid()), SIGCONT), 0);

    // Another client announces a switch until the watch has it.
    const std::shared_ptr<GDBusConnection> announcer(daemon.connect(), g_object_unref);
    ASSERT_TRUE(announcer);
    const bool followed = test::spinUntil([&] {
        g_dbus_connection_emit_signal(announcer.get(), nullptr, "/org/freedesktop/IBus", "org.freedesktop.IBus",
                                      "GlobalEngineChanged", g_variant_new("(s)", "xkb:us::eng"), nullptr);
        return watch.engine() == QStringLiteral("xkb:us::eng");
    });
    EXPECT_TRUE(followed);
    EXPECT_GT(told, 0);
}

// Without IBUS_ADDRESS the daemon is the one its address file names, as
// libibus's clients find it; a pipe in the file's place is no daemon, and
// asking holds nobody.
TEST_F(DaemonControlTest, FindsTheDaemonThroughItsAddressFileAndNeverWaitsOnAPipeThere)
{
    test::PrivateIbusDaemon daemon({{QStringLiteral("org.example.One"), QStringLiteral("one"), QStringLiteral("/bin/false")}});
    ASSERT_TRUE(daemon.start());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("address"));
    qunsetenv("IBUS_ADDRESS");
    qputenv("IBUS_ADDRESS_FILE", QFile::encodeName(file));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.write("IBUS_ADDRESS=" + daemon.address().toUtf8() + "\nIBUS_DAEMON_PID=" + QByteArray::number(getpid()) + '\n');
    written.close();
    LibIbusDaemonControl control(processes);
    EXPECT_EQ(listed(control, {QStringLiteral("one")}), QStringList{QStringLiteral("one")});

    ASSERT_TRUE(QFile::remove(file));
    ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    // The address is read as the query starts: a pipe there answers it at once.
    const auto answer = test::readBesidePipe(file, [&] {
        QCoro::Task<IbusDaemonAnswer<QStringList>> query = control.listedEngines({QStringLiteral("one")});
        return query.isReady();
    });
    qunsetenv("IBUS_ADDRESS_FILE");
    ASSERT_TRUE(answer) << "waited for a writer";
    EXPECT_TRUE(*answer);
    EXPECT_EQ(listed(control, {QStringLiteral("one")}), std::unexpected(IbusDaemonFailure::notRunning));
}

// Writes a registry cache of the empty component folder `components` to
// `cache`, as an administrator's would be.
void writeCache(const QString &components, const QString &cache)
{
    QDir().mkpath(components);
    QProcess writer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("IBUS_COMPONENT_PATH"), components);
    writer.setProcessEnvironment(environment);
    writer.start(QStringLiteral("ibus"), {QStringLiteral("write-cache"), QStringLiteral("--file=") + cache});
    ASSERT_TRUE(writer.waitForFinished(20'000));
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
}

TEST_F(DaemonControlTest, SystemCacheFoldersAreThoseOfACurrentCacheOnly)
{
    QTemporaryDir dir;
    const QString components = dir.filePath(QStringLiteral("component"));
    const QString cache = dir.filePath(QStringLiteral("registry"));
    ASSERT_NO_FATAL_FAILURE(writeCache(components, cache));

    LibIbusDaemonControl control(processes, {.systemCacheFile = cache});
    EXPECT_EQ(control.systemCacheFolders(), QStringList{components});
    // A folder changed since: the daemon would pass over the cache.
    const timeval later[2] = {{std::time(nullptr) + 60, 0}, {std::time(nullptr) + 60, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(components).constData(), later), 0);
    EXPECT_EQ(control.systemCacheFolders(), std::nullopt);
    EXPECT_EQ(LibIbusDaemonControl(processes, {.systemCacheFile = dir.filePath(QStringLiteral("none"))}).systemCacheFolders(), std::nullopt);
}

TEST_F(DaemonControlTest, WithoutLibibusEveryQueryAnswersAsWithoutADaemonAndSaysSoOnce)
{
    // A daemon runs and a current cache exists: only the missing library
    // keeps the queries from answering.
    test::PrivateIbusDaemon daemon(QList<test::PrivateIbusDaemon::Component>{});
    ASSERT_TRUE(daemon.start());
    daemon.exportAddress();
    QTemporaryDir dir;
    const QString components = dir.filePath(QStringLiteral("component"));
    const QString cache = dir.filePath(QStringLiteral("registry"));
    ASSERT_NO_FATAL_FAILURE(writeCache(components, cache));
    LibIbusDaemonControl loaded(processes, {.systemCacheFile = cache});
    ASSERT_TRUE(listed(loaded, {QStringLiteral("one")}));
    ASSERT_EQ(loaded.systemCacheFolders(), QStringList{components});

    test::ScopedLogCapture logs;
    const QString missing = QStringLiteral("libibus-quill-missing.so.5");
    LibIbusDaemonControl control(processes, {.library = missing, .systemCacheFile = cache});
    EXPECT_EQ(listed(control, {QStringLiteral("one")}), std::unexpected(IbusDaemonFailure::notRunning));
    EXPECT_EQ(test::runTask(control.globalEngine()), std::nullopt);
    EXPECT_FALSE(test::runTask(control.setGlobalEngine(QStringLiteral("one"))));
    EXPECT_EQ(control.systemCacheFolders(), std::nullopt);
    const QList<LogRecord> failures = logs->withEvent(QStringLiteral("ibusLibraryNotLoaded"));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(logs->mentions(missing));
    qunsetenv("IBUS_ADDRESS");
}

} // namespace
} // namespace quill
