// The input method as the desktop runs it: a private ibus-daemon starts our
// engine process from a component file, and a libibus client plays the
// applications.

#include "tests/support/ime/ibus/IbusTestClient.h"
#include "tests/support/ime/ibus/PrivateIbusDaemon.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

namespace quill::test {
namespace {

constexpr char kEngineName[] = "quillvane";
constexpr std::chrono::seconds kEngineStart{20};

// Deletes the connection when the test ends, before the daemon stops.
struct Connection {
    explicit Connection(GDBusConnection *connection) : connection(connection) {}
    ~Connection()
    {
        if (connection)
            g_object_unref(connection);
    }
    GDBusConnection *connection;
};

class EndToEndTest : public ::testing::Test {
protected:
    // Starts the daemon with our engine and makes it the engine of a first
    // application, which has the focus before the engine process exists.
    std::unique_ptr<IbusTestClient> startWithEngine(const QString &componentName, const QString &exec)
    {
        if (!startDaemon(componentName, exec))
            return nullptr;
        auto editor = std::make_unique<IbusTestClient>(m_connection->connection, QStringLiteral("gtk3-im:gedit"));
        editor->focusIn();
        // The daemon starts the engine's process first: slow on a busy machine.
        const auto engineStarted = [&] { return editor->engineAskedForText(); };
        if (!editor->selectEngine(QString::fromLatin1(kEngineName)) || !spinUntil(engineStarted, kEngineStart))
            return nullptr;
        return editor;
    }

    bool startDaemon(const QString &componentName, const QString &exec)
    {
        m_daemon = std::make_unique<PrivateIbusDaemon>(
            QList<PrivateIbusDaemon::Component>{{componentName, QString::fromLatin1(kEngineName), exec + QStringLiteral(" --ibus")}});
        m_daemon->useGnomeWaylandSession();
        if (!m_daemon->start())
            return false;
        m_connection = std::make_unique<Connection>(m_daemon->connect());
        return m_connection->connection != nullptr;
    }

    std::unique_ptr<IbusTestClient> openApplication(const QString &clientName)
    {
        auto application = std::make_unique<IbusTestClient>(m_connection->connection, clientName);
        application->focusIn();
        EXPECT_TRUE(spinUntil([&] { return application->engineAskedForText(); }, kEngineStart));
        return application;
    }

    // Stops everything; true when no process of the daemon was left behind.
    bool stop()
    {
        m_connection.reset();
        return m_daemon->stop();
    }

    void TearDown() override
    {
        if (HasFailure() && m_daemon)
            std::cerr << "daemon and engine output:\n" << m_daemon->log().toStdString();
    }

    std::unique_ptr<PrivateIbusDaemon> m_daemon;
    std::unique_ptr<Connection> m_connection;
};

TEST_F(EndToEndTest, EngineReadsAndWritesTheFocusedApplicationOnlyAndKeepsEachOnesState)
{
    auto editor = startWithEngine(QStringLiteral("com.halvoric.inputmethod.Quillvane.harness"), QStringLiteral(QUILL_HARNESS_ENGINE));
    ASSERT_TRUE(editor) << m_daemon->log().toStdString();

    // Keys that are not the engine's pass through to the application.
    EXPECT_EQ(editor->typeKey(IBUS_KEY_x, 45), false);
    EXPECT_EQ(editor->typeKey(IBUS_KEY_y, 21), false);

    // The engine reads the window and replaces exactly the text before the caret.
    editor->setDocument(QStringLiteral("ni hao"), 6);
    EXPECT_EQ(editor->typeKey(IBUS_KEY_F20, 190), true);
    ASSERT_TRUE(spinUntil([&] { return !editor->commits().isEmpty(); }));
    EXPECT_EQ(editor->deletions(), (QList<SurroundingEdit>{{-6, 6}}));
    EXPECT_EQ(editor->commits(), QStringList{QStringLiteral("NI HAO")});
    EXPECT_EQ(editor->document()->text(), QStringLiteral("NI HAO"));

    // Forwarded BackSpace keys reach the application.
    EXPECT_EQ(editor->typeKey(IBUS_KEY_F19, 189), true);
    ASSERT_TRUE(spinUntil([&] { return editor->forwardedKeys().size() == 4; }));
    EXPECT_EQ(editor->forwardedKeys().first(), (IbusTestClient::ForwardedKey{IBUS_KEY_BackSpace, 14, IBUS_FORWARD_MASK}));
    EXPECT_EQ(editor->document()->text(), QStringLiteral("NI H"));

    // In the next application nothing of the editor's text is readable.
    editor->focusOut();
    auto terminal = openApplication(QStringLiteral("QIBusInputContext"));
    EXPECT_EQ(terminal->typeKey(IBUS_KEY_F20, 190), true);
    ASSERT_TRUE(spinUntil([&] { return !terminal->commits().isEmpty(); }));
    EXPECT_EQ(terminal->commits(), QStringList{QStringLiteral("(unreadable)")});
    EXPECT_TRUE(terminal->deletions().isEmpty());

    // Each application keeps its own state.
    EXPECT_EQ(terminal->typeKey(IBUS_KEY_q, 16), false);
    EXPECT_EQ(terminal->typeKey(IBUS_KEY_Escape, 1), true);
    terminal->focusOut();
    editor->clearReceived();
    editor->focusIn();
    EXPECT_EQ(editor->typeKey(IBUS_KEY_Escape, 1), true);
    ASSERT_TRUE(spinUntil([&] { return terminal->commits().size() == 2 && !editor->commits().isEmpty(); }));
    EXPECT_EQ(terminal->commits().last(), QStringLiteral("[q]"));
    EXPECT_EQ(editor->commits(), QStringList{QStringLiteral("[xy]")});

    editor.reset();
    terminal.reset();
    EXPECT_TRUE(stop()) << "a process of the daemon was left behind";
}

// A field that has the focus before the engine's process exists is told to
// the engine bare, and what the daemon sends of it (its purpose, its text)
// comes before the engine learns which context that is: a password field
// stays one, its text unread.
TEST_F(EndToEndTest, APasswordFieldFocusedBeforeTheEngineStartsIsNeverRead)
{
    ASSERT_TRUE(startDaemon(QStringLiteral("com.halvoric.inputmethod.Quillvane.harness"), QStringLiteral(QUILL_HARNESS_ENGINE)));
    auto login = std::make_unique<IbusTestClient>(m_connection->connection, QStringLiteral("gtk3-im:firefox"));
    login->setContentType(IBUS_INPUT_PURPOSE_PASSWORD, IBUS_INPUT_HINT_NONE);
    login->setDocument(QStringLiteral("hunter2"), 7);
    login->focusIn();
    ASSERT_TRUE(login->selectEngine(QString::fromLatin1(kEngineName)));
    ASSERT_TRUE(spinUntil([&] { return login->engineAskedForText(); }, kEngineStart));

    EXPECT_EQ(login->typeKey(IBUS_KEY_F20, 190), true);
    ASSERT_TRUE(spinUntil([&] { return !login->commits().isEmpty(); }));
    EXPECT_EQ(login->commits(), QStringList{QStringLiteral("(unreadable)")});
    EXPECT_TRUE(login->deletions().isEmpty());

    login.reset();
    EXPECT_TRUE(stop()) << "a process of the daemon was left behind";
}

// The engine hears of a field focused before it starts bare, so it cannot
// tell the field's toolkit until the next focus change. GTK and GNOME Shell
// answer a question from before keys they have yet to apply: such a field is
// never asked after keys, and nothing is written from what it showed before
// its last key.
TEST_F(EndToEndTest, AFieldFocusedBeforeTheEngineStartsIsNeverWrittenFromTextBeforeItsLastKey)
{
    auto editor = startWithEngine(QStringLiteral("com.halvoric.inputmethod.Quillvane.harness"), QStringLiteral(QUILL_HARNESS_ENGINE));
    ASSERT_TRUE(editor) << m_daemon->log().toStdString();
    // Converted from its report: the engine knows the context.
    editor->setDocument(QStringLiteral("ni hao"), 6);
    const int asked = editor->surroundingRequests();
    EXPECT_EQ(editor->typeKey(IBUS_KEY_F20, 190), true);
    ASSERT_TRUE(spinUntil([&] { return !editor->commits().isEmpty() && editor->surroundingRequests() > asked; }));
    ASSERT_EQ(editor->document()->text().toStdString(), "NI HAO");

    // Each key lands in the field once the engine's answers are out, and the
    // field reports nothing of it by itself: a question meanwhile has the
    // text before it.
    const auto typeLate = [&](guint keyval, guint keycode, const QString &after) {
        EXPECT_EQ(editor->typeKey(keyval, keycode), false);
        // A lone modifier's answer comes after whatever the engine sent for the key.
        EXPECT_EQ(editor->typeKey(IBUS_KEY_Shift_L, 42), false);
        editor->setReportsText(false);
        editor->setDocument(after, after.size());
        editor->setReportsText(true);
    };
    typeLate(IBUS_KEY_x, 45, QStringLiteral("NI HAOx"));
    typeLate(IBUS_KEY_a, 30, QStringLiteral("NI HAOxa"));
    EXPECT_EQ(editor->typeKey(IBUS_KEY_F20, 190), true);
    ASSERT_TRUE(spinUntil([&] { return editor->commits().size() == 2; }));
    EXPECT_EQ(editor->deletions(), (QList<SurroundingEdit>{{-6, 6}})) << "only the first conversion deleted";
    EXPECT_EQ(editor->commits().last().toStdString(), "(unreadable)");
    EXPECT_EQ(editor->document()->text().toStdString(), "NI HAOxa(unreadable)");

    editor.reset();
    EXPECT_TRUE(stop()) << "a process of the daemon was left behind";
}

// An input method that quits leaves the user typing into nothing: a quit
// lock let go (a job or a window of Qt's) does not end it, only the daemon's
// going away or a signal does.
TEST_F(EndToEndTest, EngineEndsOnlyWithTheDaemonOrWhenAskedToEnd)
{
    auto editor = startWithEngine(QStringLiteral("com.halvoric.inputmethod.Quillvane.harness"), QStringLiteral(QUILL_HARNESS_ENGINE));
    ASSERT_TRUE(editor) << m_daemon->log().toStdString();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(editor->typeKey(IBUS_KEY_Page_Up, 104), true);
        // Still serving: it reads and writes the field.
        editor->clearReceived();
        editor->setDocument(QStringLiteral("ni hao"), 6);
        EXPECT_EQ(editor->typeKey(IBUS_KEY_F20, 190), true);
        ASSERT_TRUE(spinUntil([&] { return !editor->commits().isEmpty(); }));
        EXPECT_EQ(editor->commits(), QStringList{QStringLiteral("NI HAO")});
    }

    // Asked to end, it does.
    const QList<qint64> engines = m_daemon->engineProcesses();
    ASSERT_EQ(engines.size(), 1);
    ::kill(pid_t(engines.first()), SIGTERM);
    EXPECT_TRUE(spinUntil([&] { return m_daemon->enginesEnded(); }, std::chrono::seconds(30)));

    editor.reset();
    EXPECT_TRUE(stop()) << "a process of the daemon was left behind";
}

TEST_F(EndToEndTest, TheDaemonsStandInContextGetsNoController)
{
    QTemporaryDir notes;
    const QString controllers = notes.filePath(QStringLiteral("controllers"));
    qputenv("QUILL_HARNESS_LOG", controllers.toLocal8Bit());
    const auto created = [&controllers] {
        QFile file(controllers);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    ASSERT_TRUE(startDaemon(QStringLiteral("com.halvoric.inputmethod.Quillvane.harness"), QStringLiteral(QUILL_HARNESS_ENGINE)));
    qunsetenv("QUILL_HARNESS_LOG");
    // Selected while no application has the focus: the engine starts on the
    // daemon's own stand-in context and hears of it without a name.
    IbusTestClient selector(m_connection->connection, QStringLiteral("selector"));
    ASSERT_TRUE(selector.selectEngine(QString::fromLatin1(kEngineName)));

    auto editor = openApplication(QStringLiteral("gtk3-im:gedit"));
    EXPECT_EQ(editor->typeKey(IBUS_KEY_x, 45), false);
    EXPECT_EQ(editor->typeKey(IBUS_KEY_Escape, 1), true);
    ASSERT_TRUE(spinUntil([&] { return !editor->commits().isEmpty(); }));
    EXPECT_EQ(editor->commits(), QStringList{QStringLiteral("[x]")});
    EXPECT_EQ(created().toStdString(), "controller for " + editor->path().toStdString() + "\n");

    editor.reset();
    EXPECT_TRUE(stop()) << "a process of the daemon was left behind";
}

TEST_F(EndToEndTest, InstalledProgramTakesItsTriggerAndPassesEveryOtherKey)
{
    QTemporaryDir logFolder;
    const QString log = logFolder.filePath(QStringLiteral("engine.log"));
    const auto logged = [&log](const QRegularExpression &line) {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(line);
    };
    const auto printLog = qScopeGuard([&] {
        QFile file(log);
        if (HasFailure() && file.open(QIODevice::ReadOnly))
            std::cerr << "engine log:\n" << file.readAll().toStdString();
    });
    auto editor = startWithEngine(QStringLiteral(QUILL_IBUS_COMPONENT_NAME),
                                  QStringLiteral("/usr/bin/env QUILL_LOG_FILE=%1 %2")
                                      .arg(log, QStringLiteral(QUILL_INPUT_METHOD_PROGRAM)));
    ASSERT_TRUE(editor) << m_daemon->log().toStdString();
    editor->setDocument(QStringLiteral("ni hao"), 6);
    const std::pair<guint, guint> keys[] = {{IBUS_KEY_a, 30}, {IBUS_KEY_BackSpace, 14}, {IBUS_KEY_Return, 28}};
    for (const auto &[keyval, keycode] : keys)
        EXPECT_EQ(editor->typeKey(keyval, keycode), false) << keyval;
    // Nothing is set up here: the trigger is taken, the action ends with a
    // status other than its start's, and nothing is written (a key's round
    // trip brings whatever was).
    EXPECT_EQ(editor->typeKey(IBUS_KEY_F20, 190), true);
    static const QRegularExpression ended(QStringLiteral(" actionStatus status=[1-9]"));
    EXPECT_TRUE(spinUntil([&] { return logged(ended); })) << "the action never ended";
    EXPECT_EQ(editor->typeKey(IBUS_KEY_Shift_L, 42), false);
    EXPECT_TRUE(editor->commits().isEmpty());
    EXPECT_TRUE(editor->deletions().isEmpty());

    editor.reset();
    EXPECT_TRUE(stop()) << "a process of the daemon was left behind";
}

// GNOME's keyboard options as GSettings' keyfile backend stores them under
// `configFolder`; nothing when the file or the key is missing.
std::optional<QStringList> keyfileOptions(const QString &configFolder)
{
    QFile file(configFolder + QStringLiteral("/glib-2.0/settings/keyfile"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray prefix = "xkb-options=";
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.startsWith(prefix))
            continue;
        GVariant *value = g_variant_parse(G_VARIANT_TYPE_STRING_ARRAY, line.mid(prefix.size()).constData(), nullptr, nullptr, nullptr);
        if (!value)
            return std::nullopt;
        QStringList options;
        gsize count = 0;
        const gchar **entries = g_variant_get_strv(value, &count);
        for (gsize i = 0; i < count; ++i)
            options.append(QString::fromUtf8(entries[i]));
        g_free(entries);
        g_variant_unref(value);
        return options;
    }
    return std::nullopt;
}

// The process running `program` whose environment holds `variable`.
qint64 processWith(const QByteArray &program, const QByteArray &variable)
{
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(entry));
        QFile environment(QStringLiteral("/proc/%1/environ").arg(entry));
        if (commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().startsWith(program + '\0')
            && environment.open(QIODevice::ReadOnly) && environment.readAll().split('\0').contains(variable))
            return entry.toLongLong();
    }
    return 0;
}

TEST_F(EndToEndTest, InstalledProgramSilencesCapsLockWhileSelectedAndGivesItBackWhenAskedToEnd)
{
    // The program's GSettings in a keyfile of our own, which the test reads.
    QTemporaryDir config;
    QDir(config.path()).mkpath(QStringLiteral("glib-2.0/settings"));
    QFile keyfile(config.filePath(QStringLiteral("glib-2.0/settings/keyfile")));
    ASSERT_TRUE(keyfile.open(QIODevice::WriteOnly));
    keyfile.write("[org/gnome/desktop/input-sources]\nxkb-options=['caps:escape', 'compose:ralt']\n");
    keyfile.close();
    const QByteArray configVariable = "XDG_CONFIG_HOME=" + config.path().toLocal8Bit();
    const QString log = config.filePath(QStringLiteral("engine.log"));
    auto editor = startWithEngine(QStringLiteral(QUILL_IBUS_COMPONENT_NAME),
                                  QStringLiteral("/usr/bin/env GSETTINGS_BACKEND=keyfile QUILL_LOG_FILE=%1 %2 %3")
                                      .arg(log, QString::fromLocal8Bit(configVariable), QStringLiteral(QUILL_INPUT_METHOD_PROGRAM)));
    ASSERT_TRUE(editor) << m_daemon->log().toStdString();
    EXPECT_TRUE(spinUntil([&] { return keyfileOptions(config.path()) == QStringList{"compose:ralt", "caps:none"}; }));

    const qint64 engine = processWith(QUILL_INPUT_METHOD_PROGRAM, configVariable);
    ASSERT_NE(engine, 0);
    ::kill(pid_t(engine), SIGTERM);
    // The user's list as it was, in its order.
    EXPECT_TRUE(spinUntil([&] { return keyfileOptions(config.path()) == QStringList{"caps:escape", "compose:ralt"}; }));
    EXPECT_TRUE(spinUntil([&] { return !QFile::exists(QStringLiteral("/proc/%1/cmdline").arg(engine)); }));
    // The end and the clean-up (a process of its own) are in the log, each at
    // the time it came.
    QList<QByteArray> lines;
    EXPECT_TRUE(spinUntil([&] {
        QFile written(log);
        lines = written.open(QIODevice::ReadOnly) ? written.readAll().split('\n') : QList<QByteArray>();
        return std::any_of(lines.begin(), lines.end(), [](const QByteArray &l) { return l.contains("mappingRestore"); });
    }, std::chrono::seconds(20)));
    for (const QByteArray event : {"inputMethodServer signalled signal=TERM", "mappingRestore status=success"}) {
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const QByteArray &l) { return l.contains(event); });
        ASSERT_NE(line, lines.end()) << event.toStdString();
        EXPECT_TRUE(QDateTime::fromString(QString::fromLatin1(line->left(line->indexOf(' '))), Qt::ISODateWithMs).isValid())
            << line->toStdString();
    }

    editor.reset();
    EXPECT_TRUE(stop()) << "a process of the daemon was left behind";
}

} // namespace
} // namespace quill::test
