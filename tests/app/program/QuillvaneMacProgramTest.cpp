// The program as the desktop starts it: its desktop entry, a second launch
// in the same session handing over to the first, and a start that no pipe
// of another program's holds; and the installer's command as the scripts
// run it.

#include "tests/support/clock/SpinUntil.h"
#include "tests/support/http/RunTask.h"
#include "tests/support/inputsources/SilentIbusDaemon.h"
#include "tests/support/notification/PrivateSessionBus.h"

#include <QDBusConnectionInterface>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace quill {
namespace {

using test::spinUntil;
using namespace std::chrono_literals;

// quillvane-setup from the build tree, which carries the input method beside
// it as an installed copy does, for a user whose home is a temporary folder,
// in a session without a desktop, a session bus or an IBus daemon.
class QuillvaneSetupProgramTest : public ::testing::Test {
protected:
    struct Run {
        int status = -1;
        QString out;
        QString err;
    };

    // The daemon's address: none, nothing listens there.
    Run run(const QStringList &arguments, const QString &ibusAddress = QString())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *variable : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_CURRENT_DESKTOP",
                                     "IBUS_ADDRESS_FILE", "IBUS_COMPONENT_PATH"})
            environment.remove(QString::fromLatin1(variable));
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), m_home.filePath(QStringLiteral("state")));
        environment.insert(QStringLiteral("IBUS_ADDRESS"), ibusAddress.isEmpty() ? QStringLiteral("unix:path=") + m_home.filePath(QStringLiteral("no-daemon"))
                                                                                 : ibusAddress);
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        environment.insert(QStringLiteral("QUILL_LOG_FILE"), m_home.filePath(QStringLiteral("setup.log")));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(QUILL_SETUP_PROGRAM), arguments);
        Run ended;
        if (!process.waitForFinished(60'000))
            return ended;
        ended.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        ended.out = QString::fromUtf8(process.readAllStandardOutput());
        ended.err = QString::fromUtf8(process.readAllStandardError());
        return ended;
    }

    QTemporaryDir m_home;
};

TEST(QuillvaneMacProgramTest, TheDesktopEntryValidatesAndStartsTheInstalledProgram)
{
    test::ensureCoreApplication();
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), {QStringLiteral(QUILL_APP_DESKTOP_FILE)});
    ASSERT_TRUE(validate.waitForFinished(30'000));
    const QString report = QString::fromUtf8(validate.readAll());
    EXPECT_EQ(validate.exitCode(), 0) << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("error:"))) << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("warning:"))) << report.toStdString();

    QFile file(QStringLiteral(QUILL_APP_DESKTOP_FILE));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    EXPECT_TRUE(lines.contains(u"Name=Quillvane"));
    EXPECT_TRUE(lines.contains(u"Icon=com.halvoric.quillvane.mac"));
    EXPECT_TRUE(lines.contains(u"Categories=Settings;Utility;"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Exec=\"%1/QuillvaneMac\"").arg(QStringLiteral(QUILL_INSTALL_BINDIR))));
    for (const QString &line : lines)
        EXPECT_FALSE(line.startsWith(u"MimeType")) << "no URL scheme or file type is registered";
}

// The program's environment: the session bus `bus`, offscreen windows, and
// every folder of the user's inside `home`.
QProcessEnvironment programEnvironment(const test::PrivateSessionBus &bus, const QTemporaryDir &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        environment.insert(QString::fromLatin1(variable), home.filePath(QString::fromLatin1(variable)));
    return environment;
}

TEST(QuillvaneMacProgramTest, ASecondLaunchHandsOverToTheFirstAndEndsWithZero)
{
    test::ensureCoreApplication();
    test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.start()) << "no private dbus-daemon";
    QTemporaryDir home;
    const QProcessEnvironment environment = programEnvironment(bus, home);

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(QUILL_APP_PROGRAM), {});
    QDBusConnection observer = QDBusConnection::connectToBus(bus.address(), QStringLiteral("program-test"));
    const auto owned = [&observer] {
        return observer.interface()->isServiceRegistered(QStringLiteral("com.halvoric.quillvane.mac")).value();
    };
    ASSERT_TRUE(spinUntil(owned, 60s)) << first.readAllStandardError().toStdString();

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(QUILL_APP_PROGRAM), {QStringLiteral("quillvane://callback?code=abc")});
    ASSERT_TRUE(second.waitForFinished(60'000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

    // The first brought its window forward and looked at the URL's scheme
    // only. Once its window was up it loaded libcurl's transport from the
    // input method's payload, as an installed copy finds it.
    QByteArray log;
    const bool handled = spinUntil(
        [&] {
            log += first.readAllStandardError();
            return log.contains("openURLIgnored") && log.contains("httpModuleLoaded");
        },
        30s);
    EXPECT_TRUE(handled) << log.toStdString();
    EXPECT_TRUE(log.contains("activated"));
    EXPECT_TRUE(log.contains("scheme=quillvane"));
    EXPECT_FALSE(log.contains("code=abc"));
    EXPECT_EQ(first.state(), QProcess::Running);
    // libibus loads only when the daemon is asked, which a user without the
    // input method installed never has it do.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(first.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_TRUE(mapped.contains("libQt6Widgets"));
    EXPECT_FALSE(mapped.contains("libibus-")) << "libibus is loaded without a question to the daemon";

    first.terminate();
    first.waitForFinished(10'000);
    QDBusConnection::disconnectFromBus(QStringLiteral("program-test"));
}

// An IBus daemon that takes every connection and never answers (stopped,
// hung) holds no start: the program reaches its event loop (a second launch
// hands over to it), brings its window up and finds that IBus does not
// respond. Without the input method installed, only the guide that opens
// asks the daemon (for its engine); installed, the window's first state asks
// it too; and where the session names no module, the window's would be IBus's.
TEST(QuillvaneMacProgramTest, ASilentIbusDaemonHoldsNoStart)
{
    test::ensureCoreApplication();
    test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.start()) << "no private dbus-daemon";
    // Silent for the whole test: only the programs wait on it, in processes of their own.
    test::SilentIbusDaemon silent(std::chrono::minutes(10));
    ASSERT_FALSE(silent.address().isEmpty());
    const struct {
        const char *what;
        bool installed;
        const char *module;
        const char *said; // in the log
    } cases[] = {
        {"not installed, the guide follows the daemon's engine", false, "compose", "ibusNotAnswering step=connect"},
        {"installed, another module", true, "compose", "ibusNotAnswering step=connect"},
        {"installed, the session's module", true, "", "ibusNotAnswering step=probe"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir home;
        QProcessEnvironment environment = programEnvironment(bus, home);
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        if (c.installed) {
            // Installed while no daemon ran at all.
            QProcessEnvironment installing = environment;
            installing.insert(QStringLiteral("IBUS_ADDRESS"), QStringLiteral("unix:path=") + home.filePath(QStringLiteral("none")));
            QProcess setup;
            setup.setProcessEnvironment(installing);
            setup.start(QStringLiteral(QUILL_SETUP_PROGRAM), {QStringLiteral("install")});
            ASSERT_TRUE(setup.waitForFinished(60'000));
            ASSERT_EQ(setup.exitCode(), 2) << setup.readAllStandardError().toStdString();
        }
        // The session's daemon, as its clients find it: a live process (this one) at the silent address.
        const QString addressFile = home.filePath(QStringLiteral("ibus-address"));
        QFile file(addressFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("IBUS_ADDRESS=" + silent.address().toUtf8() + "\nIBUS_DAEMON_PID=" + QByteArray::number(::getpid()) + '\n');
        file.close();
        environment.insert(QStringLiteral("IBUS_ADDRESS_FILE"), addressFile);
        environment.remove(QStringLiteral("IBUS_ADDRESS"));
        environment.insert(QStringLiteral("QT_IM_MODULE"), QString::fromLatin1(c.module));

        QProcess first;
        first.setProcessEnvironment(environment);
        first.start(QStringLiteral(QUILL_APP_PROGRAM), {});
        QDBusConnection observer = QDBusConnection::connectToBus(bus.address(), QStringLiteral("silent-test"));
        const bool owned = spinUntil(
            [&observer] { return observer.interface()->isServiceRegistered(QStringLiteral("com.halvoric.quillvane.mac")).value(); },
            60s);
        QDBusConnection::disconnectFromBus(QStringLiteral("silent-test"));
        EXPECT_TRUE(owned) << "held before its single-instance name";
        if (owned) {
            QProcess second;
            second.setProcessEnvironment(environment);
            second.start(QStringLiteral(QUILL_APP_PROGRAM), {});
            EXPECT_TRUE(second.waitForFinished(60'000));
            EXPECT_EQ(second.exitCode(), 0) << "no answer from the first: " << second.readAllStandardError().toStdString();
        }
        // The window came up: the transport it loads after its first show is in.
        QByteArray log;
        const bool saidSo = spinUntil(
            [&] {
                log += first.readAllStandardError();
                return log.contains("httpModuleLoaded") && log.contains(c.said);
            },
            30s);
        EXPECT_TRUE(saidSo) << log.toStdString();
        first.kill();
        first.waitForFinished(10'000);
    }
}

// An install where no session manager and no IBus daemon answer, as over
// ssh: the terminal gets the one line of how it ended, the log the steps on
// the way (the user's session manager missing, the daemon not answering).
TEST_F(QuillvaneSetupProgramTest, TheTerminalShowsHowItEndedAndTheLogTheWay)
{
    const Run install = run({QStringLiteral("install")});
    EXPECT_EQ(install.status, 2) << install.err.toStdString();
    EXPECT_EQ(install.err, QString());
    EXPECT_TRUE(install.out.startsWith(QStringLiteral("Installed ("))) << install.out.toStdString();
    EXPECT_TRUE(install.out.endsWith(QStringLiteral("but IBus is not running: Quillvane appears once it runs (log in "
                                                    "to a desktop that uses IBus, or run 'ibus-daemon -drx')\n")))
        << install.out.toStdString();
    EXPECT_EQ(install.out.count(u'\n'), 1);
    QFile log(m_home.filePath(QStringLiteral("setup.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    for (const char *event : {"installStarted", "sessionEnvironmentUnavailable", "installFinished"})
        EXPECT_TRUE(logged.contains(event)) << event << " not in:\n" << logged.toStdString();

    // The settings application never ran: its guide opens at its first start.
    const Run guide = run({QStringLiteral("guide")});
    EXPECT_EQ(guide.status, 0);
    EXPECT_EQ(guide.out, QStringLiteral("open\n"));
    EXPECT_EQ(guide.err, QString());
    EXPECT_FALSE(QFileInfo::exists(m_home.filePath(QStringLiteral("config/quillvane/com.halvoric.quillvane.mac.sqlite"))))
        << "reading made the application's suite";
}

// A daemon that takes the connection and never answers (stopped, hung): the
// command ends all the same and says so, installing as where none runs.
TEST_F(QuillvaneSetupProgramTest, ASilentDaemonHoldsNoCommand)
{
    test::SilentIbusDaemon silent;
    ASSERT_FALSE(silent.address().isEmpty());
    const QString responding = QStringLiteral("but IBus is running without responding: Quillvane appears once it responds "
                                              "(restart it with 'ibus-daemon -drx', or log out and back in)\n");
    const Run install = run({QStringLiteral("install")}, silent.address());
    EXPECT_EQ(install.status, 2) << install.err.toStdString();
    EXPECT_TRUE(install.out.startsWith(QStringLiteral("Installed ("))) << install.out.toStdString();
    EXPECT_TRUE(install.out.endsWith(responding)) << install.out.toStdString();
    const Run status = run({QStringLiteral("status")}, silent.address());
    EXPECT_EQ(status.status, 2) << status.err.toStdString();
    EXPECT_EQ(status.out, install.out);
}

// Any program of the user's may put a pipe where IBus's address file belongs;
// the program starts all the same, whichever module the session asks for.
TEST(QuillvaneMacProgramTest, APipeInPlaceOfTheIbusAddressFileHoldsNoStart)
{
    test::ensureCoreApplication();
    test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.start()) << "no private dbus-daemon";
    QTemporaryDir home;
    const QString pipe = home.filePath(QStringLiteral("ibus-address"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const char *module : {"", "ibus"}) {
        SCOPED_TRACE(module);
        QProcessEnvironment environment = programEnvironment(bus, home);
        environment.insert(QStringLiteral("IBUS_ADDRESS_FILE"), pipe);
        environment.remove(QStringLiteral("IBUS_ADDRESS"));
        environment.insert(QStringLiteral("QT_IM_MODULE"), QString::fromLatin1(module));

        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(QUILL_APP_PROGRAM), {});
        QDBusConnection observer = QDBusConnection::connectToBus(bus.address(), QStringLiteral("pipe-test"));
        const bool started = spinUntil(
            [&observer] {
                return observer.interface()->isServiceRegistered(QStringLiteral("com.halvoric.quillvane.mac")).value();
            },
            60s);
        EXPECT_TRUE(started) << "held at the pipe";
        if (started)
            program.terminate();
        else
            program.kill();
        EXPECT_TRUE(program.waitForFinished(30'000));
        QDBusConnection::disconnectFromBus(QStringLiteral("pipe-test"));
    }
}

} // namespace
} // namespace quill
