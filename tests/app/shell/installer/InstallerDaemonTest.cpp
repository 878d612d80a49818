// The installer against a private ibus-daemon, for a user whose home folder's
// name holds a space, an apostrophe and "&": the files it writes, the daemon
// it restarts and the engine that daemon starts are real; the session
// manager and the desktop's settings (memory GSettings) are not.

// IBus before Qt: GLib's headers use names that Qt defines as macros.
#include "tests/support/ime/ibus/IbusTestClient.h"
#include "tests/support/ime/ibus/PrivateIbusDaemon.h"

#include "app/shell/installer/InputMethodInstaller.h"
#include "platform/http/LoadedHttpTransport.h"
#include "platform/inputsources/ibus/GSettingsInputSourceSettings.h"
#include "platform/inputsources/ibus/LibIbusDaemonControl.h"
#include "platform/keyboard/CapsOptionRecord.h"
#include "platform/keyboard/GnomeKeyboardOptionStore.h"
#include "platform/prefs/SqlitePreferenceSuites.h"
#include "tests/support/http/RunTask.h"
#include "tests/support/session/FakeSessionEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quill::test {
namespace {

const QString kEngine = InputMethodNames::kEngineName;

class InstallerDaemonTest;

// The daemon as the session's service manager runs it: a restart starts it
// anew with the manager's environment, whatever the installer put there.
class SessionRestartedDaemon final : public IbusDaemonControl {
public:
    // The daemon answers SetGlobalEngine once the engine it starts runs, which
    // takes a sanitizer build on a busy machine many seconds.
    SessionRestartedDaemon(InstallerDaemonTest &test, ProcessRunner &processes) : m_test(test), m_daemon(processes, patient()) {}

    QCoro::Task<IbusDaemonAnswer<QStringList>> listedEngines(QStringList names) override
    {
        return m_daemon.listedEngines(std::move(names));
    }
    QCoro::Task<std::optional<QString>> globalEngine() override { return m_daemon.globalEngine(); }
    QCoro::Task<bool> setGlobalEngine(QString engine) override { return m_daemon.setGlobalEngine(std::move(engine)); }
    QFuture<ProcessResult> writeUserCache(std::optional<QString> componentPath) override
    {
        return m_daemon.writeUserCache(std::move(componentPath));
    }
    QFuture<ProcessResult> restart() override;
    std::optional<QStringList> systemCacheFolders() override { return m_daemon.systemCacheFolders(); }

private:
    static LibIbusDaemonControl::Options patient()
    {
        LibIbusDaemonControl::Options options;
        options.callTimeout = std::chrono::seconds(60);
        return options;
    }

    InstallerDaemonTest &m_test;
    LibIbusDaemonControl m_daemon;
};

class InstallerDaemonTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ensureCoreApplication();
        ASSERT_TRUE(m_root.isValid());
        QDir().mkpath(home());
        // The ibus tool the installer runs writes the user's cache under this home.
        for (const char *name : {"HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "IBUS_COMPONENT_PATH", "IBUS_ADDRESS"})
            m_savedEnvironment.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv("HOME", QFile::encodeName(home()));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home() + QStringLiteral("/.cache")));
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("IBUS_COMPONENT_PATH");
    }
    void TearDown() override
    {
        if (HasFailure() && m_daemon)
            std::cerr << "daemon and engine output:\n" << m_daemon->log().toStdString();
        m_daemon.reset();
        for (const auto &[name, value, wasSet] : m_savedEnvironment) {
            if (wasSet)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
    }

    QString home() const { return m_root.filePath(QStringLiteral("home")); }
    InputMethodInstallerServices services()
    {
        const auto locations = InstallerLocations::forUser({{QStringLiteral("HOME"), home()}}, QStringLiteral(QUILL_PAYLOAD_DIR),
                                                           QStringLiteral(QUILL_IBUS_SYSTEM_COMPONENT_FOLDER));
        return {locations, files, daemon, inputSources, session, keyboardOptions, suites, scheduler, {}};
    }

    // (Re)starts the user's daemon with the given component path.
    bool startDaemon(const std::optional<QString> &componentPath)
    {
        m_connection.reset();
        m_daemon = std::make_unique<PrivateIbusDaemon>(PrivateIbusDaemon::Session{home(), componentPath});
        if (!m_daemon->start())
            return false;
        m_daemon->exportAddress();
        return true;
    }
    // The layout the daemon lists for our engine, which GNOME applies (with
    // the keyboard options) when it is selected.
    QString engineLayout() const
    {
        IBusBus *bus = ibus_bus_new();
        const gchar *names[] = {"quillvane", nullptr};
        IBusEngineDesc **descs = ibus_bus_get_engines_by_names(bus, names);
        QString layout;
        for (IBusEngineDesc **desc = descs; desc && *desc; ++desc) {
            layout = QString::fromUtf8(ibus_engine_desc_get_layout(*desc));
            g_object_unref(*desc);
        }
        g_free(descs);
        g_object_unref(bus);
        return layout;
    }
    // Whether the daemon lists our engine.
    bool listed()
    {
        const IbusDaemonAnswer<QStringList> engines = QCoro::waitFor(daemon.listedEngines({kEngine}));
        EXPECT_TRUE(engines) << "the daemon did not answer";
        return engines && engines->contains(kEngine);
    }
    std::optional<QString> sessionComponentPath() const
    {
        const auto &values = *session.values;
        return values.contains(InputMethodNames::kComponentPathVariable) ? std::optional(values.value(InputMethodNames::kComponentPathVariable))
                                                                         : std::nullopt;
    }
    // An application that selects our engine; true once the engine process
    // the daemon started serves it (a sanitizer build on a busy machine can
    // take many seconds to start).
    bool engineRuns()
    {
        m_connection = std::shared_ptr<GDBusConnection>(m_daemon->connect(), g_object_unref);
        IbusTestClient editor(m_connection.get(), QStringLiteral("gtk3-im:gedit"));
        editor.focusIn();
        return editor.selectEngine(kEngine) && spinUntil([&] { return editor.engineAskedForText(); }, std::chrono::seconds(60));
    }
    // Files (not folders) of the installation under the home folder: any
    // whose path names us, except the engine's log and the settings, which
    // are the user's data.
    QStringList installationFiles() const
    {
        const QString log = home() + QStringLiteral("/.local/state/quillvane/");
        const QString settings = home() + QStringLiteral("/.config/quillvane/");
        QStringList found;
        QDirIterator it(home(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.contains(QStringLiteral("quillvane"), Qt::CaseInsensitive) && !path.startsWith(log) && !path.startsWith(settings))
                found.append(path);
        }
        return found;
    }

    QTemporaryDir m_root{QDir::tempPath() + QStringLiteral("/quill home 'o brien' & co-XXXXXX")};
    QtScheduler scheduler;
    QtProcessRunner processes{scheduler};
    LinuxFileOperations files;
    SessionRestartedDaemon daemon{*this, processes};
    GSettingsInputSourceSettings inputSources{GSettingsInputSourceSettings::Desktop::gnome};
    FakeSessionEnvironment session;
    GnomeKeyboardOptionStore keyboardOptions;
    SqlitePreferenceSuites suites{home() + QStringLiteral("/.config/quillvane"), kInputMethodSuiteName};

private:
    std::unique_ptr<PrivateIbusDaemon> m_daemon;
    std::shared_ptr<GDBusConnection> m_connection;
    struct SavedVariable {
        const char *name;
        QByteArray value;
        bool wasSet;
    };
    QList<SavedVariable> m_savedEnvironment;
};

QFuture<ProcessResult> SessionRestartedDaemon::restart()
{
    const bool started = m_test.startDaemon(m_test.sessionComponentPath());
    return QtFuture::makeReadyFuture(ProcessResult{ProcessResult::Outcome::exited, started ? 0 : 1, {}});
}

TEST_F(InstallerDaemonTest, RegistersForOneUserAndLeavesNothingBehindOnUninstall)
{
    ASSERT_TRUE(startDaemon(std::nullopt));
    if (const auto folders = daemon.systemCacheFolders())
        GTEST_SKIP() << "an administrator's IBus registry cache hides every user's components";
    ASSERT_FALSE(listed());
    // The user's layout follows the first source; GNOME knows no "default".
    GSettings *desktop = g_settings_new("org.gnome.desktop.input-sources");
    g_settings_set_value(desktop, "sources", g_variant_new_parsed("[('ibus', 'anthy'), ('xkb', 'de+nodeadkeys'), ('xkb', 'us')]"));
    g_settings_sync();
    g_object_unref(desktop);

    const InstallerResult installed = QCoro::waitFor(InputMethodInstaller::install(services()));
    ASSERT_TRUE(installed) << installed.error().errorDescription().toStdString();
    EXPECT_TRUE(installed->is<InputMethodInstallationState::Installed>()) << installed->description().toStdString();
    EXPECT_EQ(sessionComponentPath(),
              services().locations.componentFolder() + u':' + QStringLiteral(QUILL_IBUS_SYSTEM_COMPONENT_FOLDER));

    // The daemon restarted with the session's variable lists the engine, and
    // starts our program from the home folder.
    ASSERT_TRUE(listed());
    EXPECT_EQ(engineLayout(), QStringLiteral("de+nodeadkeys"));
    EXPECT_TRUE(engineRuns());
    // The copy carries libcurl's transport, which the program loads after its start.
    EXPECT_TRUE(QFileInfo::exists(LoadedHttpTransport::inFolder(services().locations.installed)));

    // A daemon started without the variable finds it through the user's cache.
    ASSERT_TRUE(startDaemon(std::nullopt));
    EXPECT_TRUE(listed());

    // The input method's Caps Lock trigger in place of the user's own Caps
    // option, as a run that ended without restoring leaves them.
    const QStringList usersOptions{QStringLiteral("compose:ralt"), QStringLiteral("caps:escape")};
    ASSERT_TRUE(keyboardOptions.setOptions({QStringLiteral("compose:ralt"), QStringLiteral("caps:none")}));
    ASSERT_TRUE(CapsOptionRecord(suites).save({QStringLiteral("caps:escape")}));

    ASSERT_FALSE(installationFiles().isEmpty());
    const InstallerResult removed = QCoro::waitFor(InputMethodInstaller::uninstall(services()));
    ASSERT_TRUE(removed) << removed.error().errorDescription().toStdString();
    EXPECT_EQ(*removed, InputMethodInstallationState::notInstalled());
    EXPECT_EQ(installationFiles(), QStringList()) << installationFiles().join(u'\n').toStdString();
    EXPECT_EQ(sessionComponentPath(), std::nullopt);
    EXPECT_EQ(keyboardOptions.options(), usersOptions);
    EXPECT_EQ(CapsOptionRecord(suites).load(), std::nullopt);
    ASSERT_TRUE(startDaemon(std::nullopt));
    EXPECT_FALSE(listed());
}

// The settings application's Install button on an input method the user
// enabled and switched to: the names the waits hold come from the daemon.
TEST_F(InstallerDaemonTest, UpdateOfTheEnabledAndCurrentInputMethodEnablesAndSelectsItAgain)
{
    ASSERT_TRUE(startDaemon(std::nullopt));
    if (const auto folders = daemon.systemCacheFolders())
        GTEST_SKIP() << "an administrator's IBus registry cache hides every user's components";
    const InstallerResult installed = QCoro::waitFor(InputMethodInstaller::install(services()));
    ASSERT_TRUE(installed) << installed.error().errorDescription().toStdString();
    ASSERT_TRUE(inputSources.enableEngine(kEngine));
    ASSERT_TRUE(engineRuns());
    ASSERT_EQ(QCoro::waitFor(daemon.globalEngine()), kEngine);

    const InstallerResult updated = QCoro::waitFor(InputMethodInstaller::install(services()));
    ASSERT_TRUE(updated) << updated.error().errorDescription().toStdString();
    const QString version = InputMethodInstaller::bundleVersion(files, services().locations.installed);
    EXPECT_EQ(*updated, InputMethodInstallationState::installed(version, true)) << updated->description().toStdString();
    EXPECT_EQ(QCoro::waitFor(daemon.globalEngine()), kEngine);
    EXPECT_TRUE(engineRuns());
}

} // namespace
} // namespace quill::test
