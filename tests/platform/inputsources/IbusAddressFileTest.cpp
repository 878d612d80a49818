// The session daemon's address file: found where IBus's own clients look
// (the `ibus` tool is the judge), read as they read it, and taken for a
// running daemon only while its process lives; and the watch that tells
// when a daemon starts, by its file.

// GIO before Qt: Qt's `signals` keyword clashes with GIO's declarations.
#include "tests/support/ime/ibus/PrivateIbusDaemon.h"

#include "platform/inputsources/IbusAddressFile.h"
#include "platform/inputsources/IbusDaemonWatch.h"
#include "tests/support/http/RunTask.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace quill {
namespace {

bool writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

QByteArray addressFileOf(const QString &address, qint64 pid)
{
    return "# This file is created by ibus-daemon, please do not modify it.\nIBUS_ADDRESS=" + address.toUtf8()
           + "\nIBUS_DAEMON_PID=" + QByteArray::number(pid) + '\n';
}

TEST(IbusAddressFileTest, IsTheFileIbusReadsForTheSessionsDisplay)
{
    QTemporaryDir folder;
    const struct {
        const char *name;
        QList<QPair<const char *, QString>> variables;
    } cases[] = {
        {"X display", {{"DISPLAY", u":7"_qs}}},
        {"X display and screen", {{"DISPLAY", u":7.1"_qs}}},
        {"X display of a host", {{"DISPLAY", u"somehost:3.0"_qs}}},
        {"Wayland, with XWayland", {{"WAYLAND_DISPLAY", u"wayland-1"_qs}, {"DISPLAY", u":0"_qs}}},
        {"no display", {}},
        {"configuration folder of its own", {{"DISPLAY", u":2"_qs}, {"XDG_CONFIG_HOME", folder.filePath(u"elsewhere"_qs)}}},
        {"address file named", {{"DISPLAY", u":2"_qs}, {"IBUS_ADDRESS_FILE", folder.filePath(u"named"_qs)}}},
    };
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "IBUS_ADDRESS", "IBUS_ADDRESS_FILE"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(u"HOME"_qs, folder.filePath(u"home"_qs));
        environment.insert(u"XDG_CONFIG_HOME"_qs, folder.filePath(u"config"_qs));
        for (const auto &[name, value] : c.variables)
            environment.insert(QString::fromLatin1(name), value);
        const QString address = u"unix:path=/tmp/quill-address-%1"_qs.arg(++round);
        const QString path = IbusAddressFile::path(environment, IbusAddressFile::localMachineId());
        ASSERT_TRUE(writeFile(path, addressFileOf(address, getpid())));

        QProcess ibus;
        ibus.setProcessEnvironment(environment);
        ibus.start(u"ibus"_qs, {u"address"_qs});
        ASSERT_TRUE(ibus.waitForFinished(20'000));
        EXPECT_EQ(QString::fromUtf8(ibus.readAllStandardOutput()).trimmed(), address) << path.toStdString();
        EXPECT_TRUE(IbusAddressFile::daemonRuns(environment));
        ASSERT_TRUE(QFile::remove(path));
        EXPECT_FALSE(IbusAddressFile::daemonRuns(environment));
    }
}

TEST(IbusAddressFileTest, TakesTheAddressAndProcessOrNothing)
{
    using Contents = IbusAddressFile::Contents;
    const struct {
        QByteArray text;
        std::optional<Contents> contents;
    } cases[] = {
        {addressFileOf(u"unix:path=/run/ibus,guid=ab"_qs, 42), Contents{u"unix:path=/run/ibus,guid=ab"_qs, 42}},
        {"IBUS_DAEMON_PID=42\nIBUS_ADDRESS=unix:abstract=/tmp/x", Contents{u"unix:abstract=/tmp/x"_qs, 42}},
        {"IBUS_ADDRESS=unix:path=/run/ibus\n", std::nullopt},
        {"IBUS_DAEMON_PID=42\n", std::nullopt},
        {"IBUS_ADDRESS=\nIBUS_DAEMON_PID=42\n", std::nullopt},
        {"IBUS_ADDRESS=unix:path=/run/ibus\nIBUS_DAEMON_PID= 42\r\n", Contents{u"unix:path=/run/ibus"_qs, 42}},
        {"IBUS_ADDRESS=unix:path=/run/ibus\nIBUS_DAEMON_PID=-1\n", std::nullopt},
        {"IBUS_ADDRESS=unix:path=/run/ibus\nIBUS_DAEMON_PID=0\n", std::nullopt},
        {"IBUS_ADDRESS=unix:path=/run/ibus\nIBUS_DAEMON_PID=+42\n", std::nullopt},
        {"IBUS_ADDRESS=unix:path=/run/ibus\nIBUS_DAEMON_PID=42x\n", std::nullopt},
        {"IBUS_ADDRESS=unix:path=/run/ibus\nIBUS_DAEMON_PID=pid\n", std::nullopt},
        // Numbers that a cast to pid_t wraps to -1, 0 and 1.
        {"IBUS_ADDRESS=unix:path=/run/ibus\nIBUS_DAEMON_PID=4294967295\n", std::nullopt},
        {"IBUS_ADDRESS=unix:path=/run/ibus\nIBUS_DAEMON_PID=4294967296\n", std::nullopt},
        {"IBUS_ADDRESS=unix:path=/run/ibus\nIBUS_DAEMON_PID=4294967297\n", std::nullopt},
        {"IBUS_ADDRESS=unix:path=/run/ibus\nIBUS_DAEMON_PID=99999999999999999999\n", std::nullopt},
        {"IBUS_ADDRESS=unix:path=/run/ibus\nIBUS_DAEMON_PID=" + QByteArray::number(IbusAddressFile::pidLimit() - 1),
         Contents{u"unix:path=/run/ibus"_qs, IbusAddressFile::pidLimit() - 1}},
        {"IBUS_ADDRESS=unix:path=/run/ibus\nIBUS_DAEMON_PID=" + QByteArray::number(IbusAddressFile::pidLimit()), std::nullopt},
        {"# IBUS_ADDRESS=unix:path=/run/ibus\n# IBUS_DAEMON_PID=42\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(IbusAddressFile::parse(c.text), c.contents);
    }
}

TEST(IbusAddressFileTest, ADaemonWhoseProcessEndedRunsNoMore)
{
    QTemporaryDir folder;
    QProcessEnvironment environment;
    environment.insert(u"IBUS_ADDRESS_FILE"_qs, folder.filePath(u"address"_qs));
    // A process that has ended and been reaped.
    const pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    ASSERT_TRUE(writeFile(folder.filePath(u"address"_qs), addressFileOf(u"unix:path=/tmp/gone"_qs, ended)));
    EXPECT_FALSE(IbusAddressFile::daemonRuns(environment));
    ASSERT_TRUE(writeFile(folder.filePath(u"address"_qs), addressFileOf(u"unix:path=/tmp/here"_qs, getpid())));
    EXPECT_TRUE(IbusAddressFile::daemonRuns(environment));
    // -1 after a cast, which `kill` takes for every process we may signal.
    ASSERT_TRUE(writeFile(folder.filePath(u"address"_qs), addressFileOf(u"unix:path=/tmp/all"_qs, 4294967295)));
    EXPECT_FALSE(IbusAddressFile::daemonRuns(environment));
}

// The starts and ends a watch tells, counted.
struct Told {
    explicit Told(IbusDaemonWatch &watch)
    {
        watch.onStarted(&listener, [this] { ++started; });
        watch.onStopped(&listener, [this] { ++stopped; });
    }
    int started = 0;
    int stopped = 0;
    QObject listener;
};

// The session's daemon starts in a home whose folders it makes itself, stops,
// and another starts in its place: each start is told once, as its file
// appears or is written again, and each end once, as its process exits
// (the file stays as it was).
TEST(IbusDaemonWatchTest, TellsOfEachDaemonThatStartsOrEndsForTheSession)
{
    test::ensureCoreApplication();
    QTemporaryDir home;
    QProcessEnvironment environment;
    environment.insert(u"HOME"_qs, home.path());
    environment.insert(u"XDG_CONFIG_HOME"_qs, home.filePath(u".config"_qs));
    IbusDaemonWatch watch(environment);
    const Told told(watch);

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        test::PrivateIbusDaemon daemon(test::PrivateIbusDaemon::Session{home.path(), std::nullopt});
        ASSERT_TRUE(daemon.start()) << daemon.log().toStdString();
        EXPECT_TRUE(test::spinUntil([&] { return told.started == round; }, std::chrono::seconds(30)));
        EXPECT_TRUE(IbusAddressFile::daemonRuns(environment));
        EXPECT_EQ(told.stopped, round - 1);
        ASSERT_TRUE(daemon.stop());
        EXPECT_FALSE(IbusAddressFile::daemonRuns(environment));
        EXPECT_TRUE(test::spinUntil([&] { return told.stopped == round; }, std::chrono::seconds(30)));
    }
    EXPECT_EQ(told.started, 2);
    EXPECT_EQ(told.stopped, 2);
}

// A daemon that ended but is not yet reaped can still be sent a signal, and
// its pidfd reads at once: each is told once, whether the watch found the
// file naming it or saw it end, and it stays ended until the file names
// another.
TEST(IbusDaemonWatchTest, ADaemonThatEndedUnreapedIsToldOnce)
{
    test::ensureCoreApplication();
    QTemporaryDir home;
    QProcessEnvironment environment;
    environment.insert(u"IBUS_ADDRESS_FILE"_qs, home.filePath(u"address"_qs));
    // Children that wait to be ended, reaped on the way out whatever happens.
    struct Child {
        pid_t pid = fork();
        Child()
        {
            if (pid == 0) {
                pause();
                _exit(0);
            }
        }
        ~Child()
        {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
        // Ends it and waits for its exit, leaving it unreaped.
        bool end() const
        {
            siginfo_t info{};
            return ::kill(pid, SIGKILL) == 0 && waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) == 0;
        }
    };
    // Rounds of the event loop in which a busy watch would tell again.
    const auto turnTheLoop = [] {
        for (int round = 0; round < 200; ++round)
            QCoreApplication::processEvents();
    };
    const Child found;
    const Child followed;
    ASSERT_GT(found.pid, 0);
    ASSERT_GT(followed.pid, 0);

    ASSERT_TRUE(found.end());
    ASSERT_TRUE(writeFile(home.filePath(u"address"_qs), addressFileOf(u"unix:path=/tmp/found"_qs, found.pid)));
    IbusDaemonWatch watch(environment);
    const Told told(watch);
    EXPECT_TRUE(test::spinUntil([&] { return told.stopped == 1; }, std::chrono::seconds(30)));
    turnTheLoop();
    EXPECT_EQ(told.started, 0);
    EXPECT_EQ(told.stopped, 1);

    ASSERT_TRUE(writeFile(home.filePath(u"address"_qs), addressFileOf(u"unix:path=/tmp/followed"_qs, followed.pid)));
    EXPECT_TRUE(test::spinUntil([&] { return told.started == 1; }, std::chrono::seconds(30)));
    ASSERT_TRUE(followed.end());
    EXPECT_TRUE(test::spinUntil([&] { return told.stopped == 2; }, std::chrono::seconds(30)));
    turnTheLoop();
    EXPECT_EQ(told.started, 1);
    EXPECT_EQ(told.stopped, 2);
}

} // namespace
} // namespace quill
