// The program's Caps Lock option and the X server's keymap, as a desktop
// lives with them: GNOME's settings in a key file that the test reads and
// edits as a user would (gsettings), a stand-in for GNOME Shell that applies
// them to the X server (late, where a loaded machine's would), a desktop that
// applies none, another client's server grab, and an X server that goes away.
// The program runs under a private ibus-daemon; a field selects its engine.

// IBus before Qt: GLib's headers use names that Qt defines as macros.
#include "tests/support/ime/ibus/IbusTestClient.h"
#include "tests/support/ime/ibus/InstalledInputMethod.h"
#include "tests/support/keyboard/GnomeOptionList.h"
#include "tests/support/keyboard/PrivateXServer.h"
#include "tests/support/keyboard/StandInGnomeShell.h"

#include "platform/keyboard/CapsOptionRecord.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <ostream>

// Xlib last: its macros would clash with Qt's headers.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

// Readable failure output for option lists.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace quill::test {
namespace {

using namespace std::chrono_literals;

const QStringList kUsersOptions{QStringLiteral("caps:escape"), QStringLiteral("compose:ralt")};

class DesktopKeymapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Whatever an earlier test left of the display's keyboard.
        ASSERT_TRUE(applyKeyboardOptions({}, {}));
        ASSERT_TRUE(setUsersOptions(kUsersOptions));
    }
    void TearDown() override
    {
        m_selector.reset();
        EXPECT_TRUE(m_program.stop()) << "a process of the daemon was left behind";
        m_gnome.stop();
        if (HasFailure())
            std::cerr << "engine log:\n" << log().toStdString() << "\ndaemon:\n" << m_program.daemon().log().toStdString();
    }

    // The program in an X11 session on `display` (GNOME's or another
    // desktop's), its windows on the platform Qt is told, GNOME's settings in
    // the key file the test reads and edits.
    void startProgram(const QByteArray &display, bool gnome, const QByteArray &windows = "offscreen")
    {
        m_program.daemon().setEnvironment("DISPLAY", display);
        m_program.daemon().setEnvironment("XDG_CURRENT_DESKTOP", gnome ? "GNOME" : "XFCE");
        m_program.daemon().setEnvironment("GSETTINGS_BACKEND", "keyfile");
        m_program.daemon().setEnvironment("QT_QPA_PLATFORM", windows);
        ASSERT_TRUE(m_program.start());
    }
    // GNOME Shell's part on `display`, each change applied `late`.
    void startGnome(const QByteArray &display, std::chrono::milliseconds late = 0ms)
    {
        QProcessEnvironment environment = gsettingsEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(display));
        ASSERT_TRUE(m_gnome.start(QStringLiteral(QUILL_GNOME_KEYMAP_STAND_IN), environment, late));
    }
    // A field selects our engine, which starts the program.
    void selectEngine()
    {
        m_selector = std::make_unique<IbusTestClient>(m_program.connection(), QStringLiteral("gtk3-im:selector"));
        m_selector->focusIn();
        ASSERT_TRUE(m_selector->selectEngine(QString::fromLatin1(InstalledInputMethod::kEngineName)));
        ASSERT_TRUE(spinUntil([&] { return m_selector->engineAskedForText(); }, 30s)) << "the engine did not come up";
    }

    QString log() const { return m_program.log(); }
    bool logged(const char *line) const { return log().contains(QLatin1String(line)); }

    // GNOME's option list as the user sees it (gsettings).
    std::optional<QStringList> usersOptions() { return gnomeOptionList(gsettingsEnvironment()); }
    bool setUsersOptions(const QStringList &options) { return setGnomeOptionList(gsettingsEnvironment(), options); }
    std::optional<QStringList> recorded() { return CapsOptionRecord(m_program.settings().suites).load(); }

    // A ProcessKeyEvent of a typing key, pressed and released: whether the
    // engine answered both (and let them pass).
    bool keyAnswered()
    {
        return m_selector->processKeySync(IBUS_KEY_a, 30, 0) == false
               && m_selector->processKeySync(IBUS_KEY_a, 30, IBUS_RELEASE_MASK) == false;
    }

    InstalledInputMethod m_program{QStringLiteral(QUILL_INPUT_METHOD_PROGRAM), QStringLiteral(QUILL_IBUS_COMPONENT_NAME)};
    std::unique_ptr<IbusTestClient> m_selector;

private:
    QProcessEnvironment gsettingsEnvironment()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_program.daemon().configFolder());
        return environment;
    }

    StandInGnomeShell m_gnome;
};

TEST_F(DesktopKeymapTest, WithoutGnomeTheUsersListComesBackWithTheirEditAndWithoutOurs)
{
    // A desktop that applies none of GNOME's options (Xfce): the program's
    // option goes in, the keymap never follows, and it goes back out while
    // the user has changed the list and moved the focus meanwhile.
    startProgram(qgetenv("DISPLAY"), false);
    selectEngine();
    ASSERT_TRUE(spinUntil([&] { return logged("mappingInstall status=success"); }, 20s));
    ASSERT_TRUE(setUsersOptions({"compose:ralt", "caps:none", "grp:alt_shift_toggle"}));
    // The focus moves until the program's settings have seen the file
    // change (the refresh of a focus change then records the user's edit),
    // or until its own deadline has given the list back, read afresh.
    ASSERT_TRUE(spinUntil([&] {
        m_selector->focusOut();
        m_selector->focusIn();
        return keyAnswered()
               && (recorded().value_or(QStringList()).contains(QStringLiteral("grp:alt_shift_toggle"))
                   || logged("mappingRestore status=success"));
    })) << "the program neither recorded the user's edit nor gave the list back";
    ASSERT_TRUE(spinUntil([&] { return logged("mappingInstall status=notApplied"); }));
    EXPECT_TRUE(spinUntil([&] { return logged("mappingRestore status=success"); }));
    m_selector.reset();
    ASSERT_TRUE(m_program.stop());
    EXPECT_EQ(usersOptions(), (QStringList{"caps:escape", "compose:ralt", "grp:alt_shift_toggle"}));
    EXPECT_EQ(recorded(), std::nullopt);
    EXPECT_FALSE(logged("triggerArming status=armed key=capsLock"));
}

TEST_F(DesktopKeymapTest, AKeymapThatFollowsLateArmsTheCapsKeyWithoutAFocusChange)
{
    // GNOME Shell on a loaded machine applies the option 5 s after the write.
    startGnome(qgetenv("DISPLAY"), 5s);
    startProgram(qgetenv("DISPLAY"), true);
    selectEngine();
    ASSERT_TRUE(spinUntil([&] { return logged("mappingInstall status=success"); }, 20s));
    EXPECT_FALSE(logged("triggerArming status=armed key=capsLock")) << "the keymap still locks capitals";
    EXPECT_TRUE(spinUntil([&] { return logged("triggerArming status=armed key=capsLock"); }, 20s));
    EXPECT_TRUE(keyAnswered());
}

bool capitalsLocked(Display *display)
{
    XkbStateRec state{};
    XkbGetState(display, XkbUseCoreKbd, &state);
    return (state.locked_mods & LockMask) != 0;
}

TEST_F(DesktopKeymapTest, ALatchTurnedOnWhileTheCapsKeyIsTheTriggerGoesOff)
{
    startGnome(qgetenv("DISPLAY"));
    startProgram(qgetenv("DISPLAY"), true);
    selectEngine();
    ASSERT_TRUE(spinUntil([&] { return logged("triggerArming status=armed key=capsLock"); }, 20s));

    // Shift+Shift, another keyboard or a tool turns Lock on: the silent Caps
    // key could never turn it off.
    Display *display = XOpenDisplay(qgetenv("DISPLAY").constData());
    ASSERT_TRUE(display);
    XkbLockModifiers(display, XkbUseCoreKbd, LockMask, LockMask);
    XSync(display, False);
    EXPECT_TRUE(spinUntil([&] { return !capitalsLocked(display); }, 20s)) << "the Caps key is neither trigger nor Caps Lock";
    EXPECT_EQ(usersOptions(), (QStringList{"compose:ralt", "caps:none"}));
    EXPECT_TRUE(keyAnswered());
    XkbLockModifiers(display, XkbUseCoreKbd, LockMask, 0);
    XCloseDisplay(display);
}

TEST_F(DesktopKeymapTest, AnotherClientsServerGrabHoldsNoKey)
{
    startGnome(qgetenv("DISPLAY"));
    startProgram(qgetenv("DISPLAY"), true);
    selectEngine();
    ASSERT_TRUE(spinUntil([&] { return logged("triggerArming status=armed key=capsLock"); }, 20s));

    // Held until the keys are answered: a program that asks the server
    // anything on their way never answers them (the daemon gives up after 15 s).
    Display *grabber = XOpenDisplay(qgetenv("DISPLAY").constData());
    ASSERT_TRUE(grabber);
    XGrabServer(grabber);
    XSync(grabber, False);
    bool answered = true;
    for (int i = 0; i < 3; ++i) {
        // A focus change refreshes the trigger.
        m_selector->focusOut();
        m_selector->focusIn();
        answered = answered && keyAnswered();
    }
    XUngrabServer(grabber);
    XCloseDisplay(grabber);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(keyAnswered());
}

// Where the program's windows go: offscreen, or to the display, where Qt's
// X11 platform ends a program whose display has gone; and Qt's logging rules
// (which may silence what Qt says as it ends it).
struct WindowsOn {
    const char *name;
    QByteArray platform;
    bool programEnds;
    QByteArray loggingRules = {};
};

class XServerGoneTest : public DesktopKeymapTest, public ::testing::WithParamInterface<WindowsOn> {};

TEST_P(XServerGoneTest, TheProgramLivesOnOrEndsInOrderWithTheUsersOptionsBack)
{
    std::optional<PrivateXServer> server(std::in_place);
    ASSERT_FALSE(server->display().isEmpty()) << "no Xvfb";
    // An X server resets its keymap once its last client has gone: one stays.
    Display *client = XOpenDisplay(server->display().constData());
    ASSERT_TRUE(client);
    startGnome(server->display());
    m_program.daemon().setEnvironment("QT_LOGGING_RULES", GetParam().loggingRules);
    startProgram(server->display(), true, GetParam().platform);
    selectEngine();
    ASSERT_TRUE(spinUntil([&] { return logged("triggerArming status=armed key=capsLock"); }, 20s));
    ASSERT_EQ(usersOptions(), (QStringList{"compose:ralt", "caps:none"}));

    XCloseDisplay(client);
    server.reset();
    if (GetParam().programEnds) {
        EXPECT_TRUE(spinUntil([&] { return m_program.daemon().enginesEnded(); }, 20s));
        // Given back while the process still had all it logs with (a time).
        static const QRegularExpression restored(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\S+ \\S+ \\S+ mappingRestore status=success"),
                                                 QRegularExpression::MultilineOption);
        EXPECT_TRUE(restored.match(log()).hasMatch());
    } else {
        EXPECT_TRUE(spinUntil([&] { return logged("x11Keymap status=lost"); }, 20s));
        EXPECT_TRUE(spinUntil([&] { return logged("triggerArming status=disarmed key=capsLock"); }));
        EXPECT_TRUE(keyAnswered()) << "the program lives on";
        m_selector.reset();
        ASSERT_TRUE(m_program.stop());
    }
    EXPECT_EQ(usersOptions(), kUsersOptions);
    EXPECT_EQ(recorded(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Windows, XServerGoneTest,
                         ::testing::Values(WindowsOn{"Offscreen", "offscreen", false}, WindowsOn{"OnTheDisplay", "xcb", true},
                                           WindowsOn{"OnTheDisplayQtSilenced", "xcb", true, "*.warning=false"}),
                         [](const ::testing::TestParamInfo<WindowsOn> &info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test
