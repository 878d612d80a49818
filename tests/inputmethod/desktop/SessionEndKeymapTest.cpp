// The program's Caps Lock option when the session ends under it, over GNOME's
// settings as a session keeps them (a session bus and a dconf service of the
// test's own): the bus and the X server killed together, the settings service
// stalled while the options go back, and the next session on the same home.
// The program runs under a private ibus-daemon; a field selects its engine.

// IBus before Qt: GLib's headers use names that Qt defines as macros.
#include "tests/support/ime/ibus/IbusTestClient.h"
#include "tests/support/ime/ibus/InstalledInputMethod.h"
#include "tests/support/keyboard/GnomeOptionList.h"
#include "tests/support/keyboard/PrivateDconf.h"
#include "tests/support/keyboard/PrivateXServer.h"
#include "tests/support/keyboard/StandInGnomeShell.h"

#include "platform/keyboard/CapsOptionRecord.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <ostream>

// Xlib last: its macros would clash with Qt's headers.
#include <X11/Xlib.h>

// Readable failure output for option lists.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace quill::test {
namespace {

using namespace std::chrono_literals;

const QStringList kUsersOptions{QStringLiteral("compose:ralt"), QStringLiteral("caps:escape")};
const QStringList kOurs{QStringLiteral("compose:ralt"), QStringLiteral("caps:none")};

class SessionEndKeymapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_runtime.isValid());
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        startSession();
        ASSERT_TRUE(setGnomeOptionList(m_dconf->environment(QProcessEnvironment::systemEnvironment()), kUsersOptions));
    }
    void TearDown() override
    {
        endSession();
        if (HasFailure())
            std::cerr << "engine log:\n" << m_program.log().toStdString() << "\ndaemon:\n"
                      << m_program.daemon().log().toStdString();
    }

    // A session on the same home as any before: its X server, its bus and
    // settings service, GNOME Shell's part, and the daemon that runs the
    // program, its windows on that X server.
    void startSession()
    {
        m_x.emplace();
        ASSERT_FALSE(m_x->display().isEmpty()) << "no Xvfb";
        // An X server resets its keymap once its last client has gone: one stays.
        m_xClient = XOpenDisplay(m_x->display().constData());
        ASSERT_TRUE(m_xClient);
        m_dconf.emplace(m_program.daemon().configFolder(), m_runtime.path());
        ASSERT_TRUE(m_dconf->start());
        QProcessEnvironment gnome = m_dconf->environment(QProcessEnvironment::systemEnvironment());
        gnome.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(m_x->display()));
        ASSERT_TRUE(m_gnome.start(QStringLiteral(QUILL_GNOME_KEYMAP_STAND_IN), gnome));
        for (const char *name : {"GSETTINGS_BACKEND", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS"})
            m_program.daemon().setEnvironment(name, gnome.value(QString::fromLatin1(name)).toLocal8Bit());
        m_program.daemon().setEnvironment("DISPLAY", m_x->display());
        m_program.daemon().setEnvironment("XDG_CURRENT_DESKTOP", "GNOME");
        // Under Wayland the program reads the list GNOME Shell applies; its
        // windows still go to the X server.
        m_program.daemon().setEnvironment("XDG_SESSION_TYPE", m_wayland ? "wayland" : "x11");
        m_program.daemon().setEnvironment("QT_QPA_PLATFORM", "xcb");
        ASSERT_TRUE(m_program.start());
    }
    // Ends what is left of the session, the program last ("ibus exit").
    void endSession()
    {
        m_selector.reset();
        EXPECT_TRUE(m_program.stop()) << "a process of the daemon was left behind";
        m_gnome.stop();
        if (m_dconf)
            m_dconf->stop();
        if (m_xClient)
            XCloseDisplay(std::exchange(m_xClient, nullptr));
        m_x.reset();
    }

    // A field selects our engine, which starts the program; true once its
    // option is in force. A failure says which of the three never came.
    bool selectEngine()
    {
        m_selector = std::make_unique<IbusTestClient>(m_program.connection(), QStringLiteral("gtk3-im:selector"));
        m_selector->focusIn();
        if (!m_selector->selectEngine(QString::fromLatin1(InstalledInputMethod::kEngineName))) {
            ADD_FAILURE() << "the daemon did not select the engine";
            return false;
        }
        if (!spinUntil([&] { return m_selector->engineAskedForText(); }, 30s)) {
            ADD_FAILURE() << "the engine never asked the field for its text";
            return false;
        }
        if (!spinUntil([&] { return loggedSince("triggerArming status=armed key=capsLock"); }, 30s)) {
            ADD_FAILURE() << "the Caps Lock trigger was never armed";
            return false;
        }
        return true;
    }
    // A typing key, pressed and released: whether the engine answered both.
    bool keyAnswered(IbusTestClient &field)
    {
        return field.processKeySync(IBUS_KEY_a, 30, 0) == false
               && field.processKeySync(IBUS_KEY_a, 30, IBUS_RELEASE_MASK) == false;
    }

    bool loggedSince(const char *line)
    {
        m_logged += m_program.logFrom(m_logOffset);
        return m_logged.contains(QLatin1String(line));
    }
    qsizetype loggedCount(const char *line)
    {
        m_logged += m_program.logFrom(m_logOffset);
        return m_logged.count(QLatin1String(line));
    }
    void newLogSection() { m_logged.clear(); }

    std::optional<QStringList> options() const
    {
        return gnomeOptionList(m_dconf->environment(QProcessEnvironment::systemEnvironment()));
    }
    std::optional<QStringList> recorded() { return CapsOptionRecord(m_program.settings().suites).load(); }

    InstalledInputMethod m_program{QStringLiteral(QUILL_INPUT_METHOD_PROGRAM), QStringLiteral(QUILL_IBUS_COMPONENT_NAME)};
    QTemporaryDir m_runtime;
    std::optional<PrivateXServer> m_x;
    Display *m_xClient = nullptr;
    std::optional<PrivateDconf> m_dconf;
    StandInGnomeShell m_gnome;
    std::unique_ptr<IbusTestClient> m_selector;
    bool m_wayland = false;
    qint64 m_logOffset = 0;
    QString m_logged;
};

// How the session ends under the program, its windows on the X server.
enum class SessionEnd {
    // The bus and the X server killed together: the put-back never reaches
    // the settings service.
    busAndXServerKilled,
    // The settings service stopped (an overloaded session), the X server
    // killed, the service killed once the program has given up on it.
    serviceStalledAndXServerKilled,
};

class SessionEndsUnderTheProgramTest : public SessionEndKeymapTest, public ::testing::WithParamInterface<SessionEnd> {};

TEST_P(SessionEndsUnderTheProgramTest, AListNotSavedStaysRecordedAndComesBackInTheNextSession)
{
    ASSERT_TRUE(selectEngine());
    ASSERT_EQ(options(), kOurs);
    ASSERT_EQ(recorded(), kUsersOptions);

    // (Xlib ends a process whose server goes away: the test's own client goes first.)
    XCloseDisplay(std::exchange(m_xClient, nullptr));
    if (GetParam() == SessionEnd::busAndXServerKilled)
        m_dconf->killBus();
    else
        m_dconf->signalService(SIGSTOP);
    m_x->kill();
    // The program and what gives its options back end in their own time.
    ASSERT_TRUE(spinUntil([&] { return m_program.daemon().enginesEnded(); }, 30s));
    m_dconf->signalService(SIGKILL);
    EXPECT_EQ(options(), kOurs) << "the put-back never reached the settings";
    EXPECT_EQ(recorded(), kUsersOptions);
    EXPECT_FALSE(loggedSince("mappingRestore status=success"));
    EXPECT_TRUE(loggedSince("mappingRestore status=failed"));

    // The next session on the same home: our option is still ours, and the
    // user's list comes back when the program ends ("ibus exit").
    endSession();
    newLogSection();
    startSession();
    ASSERT_TRUE(selectEngine());
    EXPECT_EQ(options(), kOurs);
    EXPECT_EQ(recorded(), kUsersOptions);
    m_selector.reset();
    ASSERT_TRUE(m_program.stop());
    EXPECT_EQ(options(), kUsersOptions);
    EXPECT_EQ(recorded(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Ends, SessionEndsUnderTheProgramTest,
                         ::testing::Values(SessionEnd::busAndXServerKilled, SessionEnd::serviceStalledAndXServerKilled),
                         [](const ::testing::TestParamInfo<SessionEnd> &info) {
                             return info.param == SessionEnd::busAndXServerKilled ? "BusAndXServerKilled"
                                                                                  : "ServiceStalledAndXServerKilled";
                         });

// The process of ours whose command line holds `argument`, if one runs.
std::optional<qint64> processWith(const QList<qint64> &processes, const QByteArray &argument)
{
    for (const qint64 pid : processes) {
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().split('\0').contains(argument))
            return pid;
    }
    return std::nullopt;
}

TEST_F(SessionEndKeymapTest, ANewEngineServesWhileTheOldOnesOptionsGoBackOverAStalledService)
{
    ASSERT_TRUE(selectEngine());
    const QList<qint64> engines = m_program.daemon().engineProcesses();
    ASSERT_EQ(engines.size(), 1);

    // `ibus exit` or a restart: two SIGTERMs, the settings service stalled.
    m_dconf->signalService(SIGSTOP);
    ::kill(pid_t(engines.first()), SIGTERM);
    ::kill(pid_t(engines.first()), SIGTERM);
    std::optional<qint64> givingBack;
    ASSERT_TRUE(spinUntil([&] {
        givingBack = processWith(m_program.daemon().engineProcesses(), "--give-keyboard-back");
        return givingBack.has_value();
    }, 30s));
    // The ending session's signal reaches it too: taken, not fatal.
    ::kill(pid_t(*givingBack), SIGTERM);

    // The old engine has ended meanwhile, and a field that selects our engine
    // gets a new one, which serves while the service is still stalled.
    // (ended and reaped: the daemon starts another only then)
    ASSERT_TRUE(spinUntil([&] { return !QFile::exists(QStringLiteral("/proc/%1").arg(engines.first())); }, 30s));
    IbusTestClient editor(m_program.connection(), QStringLiteral("gtk3-im:editor"));
    editor.focusIn();
    ASSERT_TRUE(editor.selectEngine(QString::fromLatin1(InstalledInputMethod::kEngineName)));
    ASSERT_TRUE(spinUntil([&] { return editor.engineAskedForText(); }, 30s));
    EXPECT_TRUE(keyAnswered(editor));

    // The put-back gives up on the stalled service in a few seconds; the
    // record stays, and the new engine takes our option for ours.
    EXPECT_TRUE(spinUntil([&] { return !m_program.daemon().engineProcesses().contains(*givingBack); }, 30s));
    EXPECT_TRUE(spinUntil([&] { return loggedSince("mappingRestore status=failed reason=unanswered"); }, 10s));
    EXPECT_GE(loggedCount("inputMethodServer signalled signal=TERM"), 2) << "the old engine's and the put-back's";
    EXPECT_EQ(recorded(), kUsersOptions);

    // The service comes back: whatever lands, the new engine keeps its option
    // in, recorded as ours, and the user's list comes back in the end.
    m_dconf->signalService(SIGCONT);
    EXPECT_TRUE(spinUntil([&] { return options() == kOurs && recorded() == kUsersOptions; }, 20s))
        << options().value_or(QStringList()).join(u',').toStdString();
    m_selector.reset();
    ASSERT_TRUE(m_program.stop());
    EXPECT_EQ(options(), kUsersOptions);
    EXPECT_EQ(recorded(), std::nullopt);
}

// The session's keymap: GNOME's part applies the list to the X server, or
// (Wayland) the program reads the list that GNOME Shell applies.
class LatePutBackTest : public SessionEndKeymapTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        m_wayland = GetParam();
        SessionEndKeymapTest::SetUp();
    }
};

TEST_P(LatePutBackTest, TheNewEnginesOptionIsBackAMomentAfterTheEndedOnesPutBackLands)
{
    ASSERT_TRUE(selectEngine());
    // (under Wayland the key is armed as the option is written, before it is saved)
    ASSERT_TRUE(spinUntil([&] { return options() == kOurs; }, 20s));
    const QList<qint64> engines = m_program.daemon().engineProcesses();
    ASSERT_EQ(engines.size(), 1);

    // The engine ends over a stalled service: its put-back waits there.
    m_dconf->signalService(SIGSTOP);
    ::kill(pid_t(engines.first()), SIGTERM);
    ASSERT_TRUE(spinUntil([&] { return processWith(m_program.daemon().engineProcesses(), "--give-keyboard-back").has_value(); },
                          30s));
    ASSERT_TRUE(spinUntil([&] { return !QFile::exists(QStringLiteral("/proc/%1").arg(engines.first())); }, 30s));

    // `ibus engine quillvane`: a new engine finds our option in place.
    newLogSection();
    ASSERT_TRUE(selectEngine());
    EXPECT_FALSE(loggedSince("mappingInstall status=success"));

    // The put-back lands: the new engine puts its option in again without a
    // focus change, recorded as ours, and the Caps key is the trigger.
    m_dconf->signalService(SIGCONT);
    EXPECT_TRUE(spinUntil([&] { return loggedSince("mappingInstall status=success"); }, 20s));
    EXPECT_TRUE(spinUntil([&] {
        return options() == kOurs && recorded() == kUsersOptions
               && loggedCount("triggerArming status=armed key=capsLock")
                      > loggedCount("triggerArming status=disarmed key=capsLock");
    }, 20s)) << options().value_or(QStringList()).join(u',').toStdString();

    m_selector.reset();
    ASSERT_TRUE(m_program.stop());
    EXPECT_EQ(options(), kUsersOptions);
    EXPECT_EQ(recorded(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Sessions, LatePutBackTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Wayland" : "X11"; });

TEST_F(SessionEndKeymapTest, SelectingTheSelectedEngineAgainWritesNothing)
{
    ASSERT_TRUE(selectEngine());
    // `ibus engine quillvane` while it is the engine: the daemon destroys
    // ours and makes a new one each time, again and again for longer than a
    // deselection waits, so that one taken at a single moment would fall
    // between a destruction and the next engine.
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(m_selector->selectEngine(QString::fromLatin1(InstalledInputMethod::kEngineName)));
    EXPECT_TRUE(keyAnswered(*m_selector));
    m_selector.reset();
    ASSERT_TRUE(m_program.stop());
    EXPECT_EQ(options(), kUsersOptions);
    EXPECT_EQ(loggedCount("mappingInstall status=success"), 1);
    EXPECT_EQ(loggedCount("mappingRestore status=success"), 1);
}

} // namespace
} // namespace quill::test
