// scripts/run after its build and install: what it starts, what it opens and
// what it says, by session (a display or none, IBus running or not) and by
// where the settings' setup guide stands. The script runs from a checkout of
// its own whose scripts/install only records the call, among stand-ins for
// the desktop's commands that record theirs.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quill {
namespace {

// Each stand-in appends its command line to $STUB_STATE/calls.
constexpr const char *kIbus = R"sh(#!/bin/bash
echo "ibus $*" >>"$STUB_STATE/calls"
# A daemon that takes the connection and never answers holds every question but the address.
[ -n "$STUB_DAEMON_SILENT" ] && [ "$1" != address ] && exec /bin/sleep 600
case "$1" in
  address) if [ -e "$STUB_STATE/running" ]; then echo "unix:path=$STUB_STATE/bus"; else echo "(null)"; fi ;;
  restart)
    [ -e "$STUB_STATE/running" ] || exit 1
    # GNOME Shell selects the first of its recent sources as IBus becomes ready to it.
    [ -e "$STUB_STATE/first-recent" ] && [ -z "$STUB_SHELL_STALLS" ] && echo quillvane >"$STUB_STATE/engine"
    exit 0 ;;
  engine)
    [ -e "$STUB_STATE/running" ] || exit 1
    if [ $# -gt 1 ]; then echo "$2" >"$STUB_STATE/engine"; else cat "$STUB_STATE/engine" 2>/dev/null; fi ;;
esac
)sh";
constexpr const char *kIbusDaemon = R"sh(#!/bin/bash
echo "ibus-daemon $*" >>"$STUB_STATE/calls"
[ -z "$STUB_DAEMON_FAILS" ] && touch "$STUB_STATE/running"
)sh";
constexpr const char *kRecorder = R"sh(#!/bin/bash
echo "$(basename "$0")${*:+ $*}" >>"$STUB_STATE/calls"
)sh";
// No desktop schema: the script changes no setting.
constexpr const char *kGsettings = "#!/bin/bash\nexit 1\n";
// Runs what it is given, in the foreground.
constexpr const char *kPassThrough = R"sh(#!/bin/bash
while [ "${1#--}" != "$1" ]; do shift; done
exec "$@"
)sh";
constexpr const char *kNoWait = "#!/bin/bash\n";
constexpr const char *kSetup = R"sh(#!/bin/bash
case "$1" in
  guide) echo "$STUB_GUIDE" ;;
  select) echo "quillvane-setup select" >>"$STUB_STATE/calls"; touch "$STUB_STATE/first-recent" ;;
esac
)sh";

class RunScriptTest : public ::testing::Test {
protected:
    struct Session {
        const char *what;
        const char *display; // the variable set, or none
        bool ibusRunning;
        const char *guide; // what `quillvane-setup guide` answers
        bool daemonFails = false;
        const char *desktop = ""; // XDG_CURRENT_DESKTOP
        bool shellStalls = false; // GNOME Shell selects nothing after the restart
        bool daemonSilent = false;
    };
    struct Run {
        int status = -1;
        QStringList lines; // standard output
        QString errors;
        QStringList calls;
    };

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString source = qEnvironmentVariable("QUILL_TEST_SOURCE_DIR") + QStringLiteral("/scripts/run");
        ASSERT_TRUE(QDir().mkpath(path("checkout/scripts")));
        ASSERT_TRUE(QFile::copy(source, path("checkout/scripts/run")));
        ASSERT_TRUE(QDir().mkpath(path("checkout/scripts/run.d")));
        ASSERT_TRUE(QFile::copy(source + QStringLiteral(".d/select"), path("checkout/scripts/run.d/select")));
        write("checkout/scripts/install", kRecorder);
        write("prefix/bin/quillvane-setup", kSetup);
        write("bin/ibus", kIbus);
        write("bin/ibus-daemon", kIbusDaemon);
        write("bin/gio", kRecorder);
        write("bin/gsettings", kGsettings);
        write("bin/setsid", kPassThrough);
        write("bin/systemd-cat", kPassThrough);
        write("bin/sleep", kNoWait);
        ASSERT_TRUE(QDir().mkpath(path("state")));
    }

    QString path(const char *relative) const { return m_dir.filePath(QString::fromLatin1(relative)); }
    void write(const char *relative, const char *text)
    {
        const QString file = path(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
        out.setPermissions(out.permissions() | QFileDevice::ExeOwner);
    }
    static QStringList linesOf(const QByteArray &bytes)
    {
        return QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts);
    }

    Run run(const Session &session)
    {
        QFile::remove(path("state/calls"));
        QFile::remove(path("state/engine"));
        QFile::remove(path("state/running"));
        QFile::remove(path("state/first-recent"));
        if (session.ibusRunning)
            write("state/running", "");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *variable : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "QUILL_INSTALL_SUMMARY"})
            environment.remove(QString::fromLatin1(variable));
        if (*session.display)
            environment.insert(QString::fromLatin1(session.display), QStringLiteral(":7"));
        environment.insert(QStringLiteral("PATH"), path("bin") + u':' + environment.value(QStringLiteral("PATH")));
        environment.insert(QStringLiteral("HOME"), path("home"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), path("home/state"));
        environment.insert(QStringLiteral("QUILL_PREFIX"), path("prefix"));
        environment.insert(QStringLiteral("STUB_STATE"), path("state"));
        environment.insert(QStringLiteral("STUB_GUIDE"), QString::fromLatin1(session.guide));
        environment.insert(QStringLiteral("STUB_DAEMON_FAILS"), session.daemonFails ? u"1"_qs : QString());
        environment.insert(QStringLiteral("STUB_SHELL_STALLS"), session.shellStalls ? u"1"_qs : QString());
        if (*session.desktop)
            environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QString::fromLatin1(session.desktop));
        environment.insert(QStringLiteral("STUB_DAEMON_SILENT"), session.daemonSilent ? u"1"_qs : QString());
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("bash"), {path("checkout/scripts/run")});
        Run ended;
        if (!process.waitForFinished(30'000))
            return ended;
        ended.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        ended.lines = linesOf(process.readAllStandardOutput());
        ended.errors = QString::fromUtf8(process.readAllStandardError());
        QFile calls(path("state/calls"));
        if (calls.open(QIODevice::ReadOnly))
            ended.calls = linesOf(calls.readAll());
        return ended;
    }

    QTemporaryDir m_dir;
};

// Without a display it installs, opens nothing and says so; with one it
// starts IBus where none runs (saying so), selects Quillvane and opens the
// settings. Its last line is a whole sentence that says what comes next:
// where the settings opened, or how setup goes on.
TEST_F(RunScriptTest, OpensWhatTheSessionAllowsAndSaysWhereSetupStands)
{
    struct Case {
        Session session;
        bool opens;
        const char *said;     // somewhere in the output
        const char *lastLine; // part of it
        const char *never;
    };
    const Case cases[] = {
        {{"no display, guide open", "", false, "open"}, false, "installed", "walks you through the rest", "Its settings are open"},
        {{"no display, setup finished", "", true, "completed"}, false, "installed", "overview names", "walks you through"},
        {{"no display, guide put off", "", false, "deferred"}, false, "installed", "Open Setup Tutorial", "walks you through"},
        {{"display, IBus not running", "DISPLAY", false, "open"}, true, "started it (ibus-daemon -drx)",
         "open on the setup guide", "No desktop session"},
        {{"display, setup finished", "DISPLAY", true, "completed"}, true, "press the Convert key the overview names",
         "open on the overview", "started it"},
        {{"Wayland, guide put off", "WAYLAND_DISPLAY", true, "deferred"}, true, "Open Setup Tutorial",
         "open on the overview", "started it"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.session.what);
        const Run ended = run(c.session);
        const QString said = ended.lines.join(u'\n');
        SCOPED_TRACE(said.toStdString());
        ASSERT_EQ(ended.status, 0);
        ASSERT_FALSE(ended.lines.isEmpty());
        EXPECT_EQ(ended.calls.first(), u"install"_qs);
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.said)));
        EXPECT_FALSE(said.contains(QString::fromUtf8(c.never)));
        const QString last = ended.lines.last();
        EXPECT_TRUE(last.contains(QString::fromUtf8(c.lastLine)));
        EXPECT_TRUE(last.front().isUpper() && last.endsWith(u'.')) << "a whole sentence: " << last.toStdString();

        const QString launch = u"gio launch "_qs + path("prefix/share/applications/com.halvoric.quillvane.mac.desktop");
        EXPECT_EQ(ended.calls.contains(launch), c.opens);
        EXPECT_EQ(ended.calls.contains(u"ibus engine quillvane"_qs), c.opens);
        const bool starts = c.opens && !c.session.ibusRunning;
        EXPECT_EQ(ended.calls.contains(u"ibus-daemon -drx"_qs), starts);
        EXPECT_EQ(ended.calls.contains(u"ibus restart"_qs), c.opens && !starts);
    }
}

// An IBus that cannot be started: the settings open all the same, on the
// guide that offers Start IBus, and the script ends saying why, claiming
// nothing it did not do.
TEST_F(RunScriptTest, WhereIBusCannotBeStartedTheSettingsOpenAndTheScriptSaysWhy)
{
    const Run ended = run({"display, IBus cannot start", "DISPLAY", false, "open", true});
    EXPECT_EQ(ended.status, 1);
    EXPECT_TRUE(ended.calls.contains(u"ibus-daemon -drx"_qs));
    EXPECT_TRUE(ended.calls.contains(u"gio launch "_qs + path("prefix/share/applications/com.halvoric.quillvane.mac.desktop")));
    EXPECT_FALSE(ended.lines.join(u'\n').contains(u"started it"_qs));
    EXPECT_TRUE(ended.errors.contains(u"could not start it"_qs)) << ended.errors.toStdString();
    EXPECT_TRUE(ended.errors.contains(u"setup guide shows what is"_qs)) << ended.errors.toStdString();
}

// On GNOME the shell selects: Quillvane goes first among its recent sources
// before IBus restarts, and the daemon's engine is never set behind the
// shell's back (its indicator would stay on another source). Where the shell
// selects nothing, the script says so and how to switch.
TEST_F(RunScriptTest, OnGnomeTheShellSelectsQuillvaneAndTheScriptOnlyWatches)
{
    const Run selected = run({"GNOME", "WAYLAND_DISPLAY", true, "open", false, "ubuntu:GNOME"});
    SCOPED_TRACE(selected.lines.join(u'\n').toStdString() + selected.errors.toStdString());
    EXPECT_EQ(selected.status, 0);
    const qsizetype select = selected.calls.indexOf(u"quillvane-setup select"_qs);
    ASSERT_GE(select, 0);
    EXPECT_LT(select, selected.calls.indexOf(u"ibus restart"_qs));
    EXPECT_FALSE(selected.calls.contains(u"ibus engine quillvane"_qs));
    EXPECT_TRUE(selected.lines.join(u'\n').contains(u"Quillvane is the active input method"_qs));

    const Run stalled = run({"GNOME, the shell selects nothing", "WAYLAND_DISPLAY", true, "open", false, "GNOME", true});
    EXPECT_EQ(stalled.status, 1);
    EXPECT_FALSE(stalled.calls.contains(u"ibus engine quillvane"_qs));
    EXPECT_TRUE(stalled.errors.contains(u"GNOME did not select the Quillvane input source"_qs)) << stalled.errors.toStdString();
    EXPECT_TRUE(stalled.errors.contains(u"Super+Space"_qs));
}

// An IBus that runs but never answers (stopped, hung) holds the script no
// longer than one bounded question: the settings open, on the guide that
// says so, and the script ends saying why, asking the daemon nothing more.
TEST_F(RunScriptTest, WhereIBusDoesNotRespondTheSettingsOpenAndTheScriptSaysWhy)
{
    Session silent{"display, IBus silent", "DISPLAY", true, "open"};
    silent.daemonSilent = true;
    const Run ended = run(silent);
    EXPECT_EQ(ended.status, 1) << "held, or ended otherwise";
    EXPECT_TRUE(ended.calls.contains(u"gio launch "_qs + path("prefix/share/applications/com.halvoric.quillvane.mac.desktop")));
    EXPECT_EQ(ended.calls.filter(u"ibus engine"_qs).size(), 1) << ended.calls.join(u'\n').toStdString();
    EXPECT_FALSE(ended.calls.contains(u"ibus restart"_qs));
    EXPECT_FALSE(ended.calls.contains(u"ibus-daemon -drx"_qs));
    EXPECT_TRUE(ended.errors.contains(u"does not respond"_qs)) << ended.errors.toStdString();
}

} // namespace
} // namespace quill
