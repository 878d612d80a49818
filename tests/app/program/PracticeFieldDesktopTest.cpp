// The first-run guide's practice field on an X display of the test's own
// (tests/run-on-desktop.sh), in a process started as the program starts:
// no QT_IM_MODULE, and the module of its windows chosen before its
// application object, in an X11 session outside GNOME. Where the session's
// IBus daemon runs (a private one running the input method, over a loopback
// AI service), "ni hao" and Alt+Return give 你好; where none runs, or another
// module was asked for, the step says why nothing converts. Under openbox, as
// a user walks the guide: the step's own "ni hao" converts on every entry,
// whatever came before (Tab away and back, the window opened again, IBus
// restarted, another input source and back, Quillvane selected with the
// window open).

// IBus before Qt: GLib's headers use names that Qt defines as macros.
#include "tests/inputmethod/desktop/DesktopField.h"

#include "tests/support/http/LoopbackAIService.h"
#include "tests/support/ime/ibus/IbusTestClient.h"
#include "tests/support/app/ScreenReader.h"
#include "tests/support/app/WindowProcess.h"
#include "tests/support/ime/ibus/InstalledInputMethod.h"

#include "app/program/SettingsAppWiring.h"
#include "app/shell/kit/Sheet.h"
#include "app/shell/onboarding/widgets/MacOnboardingView.h"
#include "platform/inputsources/ibus/IbusActiveEngineWatch.h"
#include "platform/notification/DBusNotificationCenter.h"
#include "platform/prefs/SqlitePreferenceSuites.h"
#include "shared/settings/LastActionStatus.h"
#include "tests/app/shell/onboarding/OnboardingFixture.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>
#include <unistd.h>

// Last: Xlib's macros (None, Status, ...) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace quill::test {
namespace {

using namespace std::chrono_literals;

// Set in the window's process only, by main, as the program's main does.
std::optional<WindowInputMethod> g_windowInputMethod;

// ---- the window's process ----

// The practice step in the guide's sheet, ready for a conversion, on the
// display; it answers one command a line on standard input: "text" (the
// field's text), "status" (the line under it), "set HEX" (the field's text),
// "state" (the step, whether its primary button is enabled, the focused
// widget and the field's caret), "where NAME" (the middle of a widget on the
// screen), "rewrites" (how often the first field's text was laid out anew
// since the window opened, each of which a screen reader hears as its text
// deleted and written again), "outcomes" (how many ends of the engine's
// actions the step took) and "quit".
class PracticeWindow : public OnboardingFixture {};

TEST_F(PracticeWindow, ServesThePracticeStep)
{
    if (!g_windowInputMethod)
        GTEST_SKIP() << "runs in the window's process, which the desktop tests start";
    windowInputMethod = *g_windowInputMethod;
    // The session's daemon's active engine, followed as the program follows it.
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    IbusDaemonWatch daemons(environment);
    IbusActiveEngineWatch engines(environment, &daemons);
    activeEngine = &engines;
    keyboardSettings = MacSystemState::keyboardSettingsPlace(environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")));
    makeReady();
    setStoredStep(3);
    // Where the engine's preferences lie (QUILL_ENGINE_PREFERENCES), how it
    // tells each action's end on the session bus reaches the guide, the code
    // read from the engine's own suite.
    std::optional<SqlitePreferenceSuites> engineSuites;
    std::optional<DBusNotificationCenter> session;
    std::unique_ptr<NotificationObservation> relay;
    if (const QString folder = qEnvironmentVariable("QUILL_ENGINE_PREFERENCES"); !folder.isEmpty()) {
        engineSuites.emplace(folder, QStringLiteral("com.halvoric.inputmethod.Quillvane"));
        session.emplace(QDBusConnection::sessionBus());
        relay = session->observe(LastActionStatus::kNotificationName, [&] {
            const auto engineSuite = engineSuites->open(LastActionStatus::kSuiteName);
            if (const auto code = engineSuite ? engineSuite->integer(LastActionStatus::kStatusKey).toOptional() : std::nullopt)
                suites.suite(LastActionStatus::kSuiteName)->seed(LastActionStatus::kStatusKey, *code);
            notifications.deliver(LastActionStatus::kNotificationName);
        });
    }
    QWidget window;
    window.resize(MacOnboardingView::kSize);
    window.show();
    present();
    MacOnboardingFlow *flow = releaseFlow();
    auto *view = new MacOnboardingView(flow);
    Sheet *sheet = Sheet::present(&window, view, u"Guide"_qs, MacOnboardingView::kSize);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    // The step's page is made again at each entry.
    const auto field = [sheet] { return sheet->findChild<QPlainTextEdit *>(QStringLiteral("practiceField")); };
    const auto status = [sheet] { return sheet->findChild<QLabel *>(QStringLiteral("practiceStatus")); };
    ASSERT_TRUE(field() && status());
    auto *primary = sheet->findChild<QPushButton *>(QStringLiteral("onboardingPrimaryButton"));
    int rewrites = 0;
    QObject::connect(field()->document(), &QTextDocument::contentsChange, field(), [&rewrites] { ++rewrites; });

    const auto hex = [](const QString &text) { return text.toUtf8().toHex(); };
    serveCommands(
        [&](const QByteArray &line) -> QByteArray {
            if (line == "text")
                return "text " + hex(field() ? field()->toPlainText() : QString());
            if (line == "status")
                return "status " + hex(status() ? status()->text() : QString());
            if (line == "state") {
                const QWidget *focused = QApplication::focusWidget();
                return "state step=" + QByteArray::number(flow->stepRaw()) + " primary=" + QByteArray::number(primary->isEnabled())
                       + " focus=" + (focused ? focused->objectName().toUtf8() : QByteArray("-"))
                       + " caret=" + QByteArray::number(field() ? field()->textCursor().position() : -1);
            }
            if (line.startsWith("where ")) {
                const QWidget *widget = sheet->findChild<QWidget *>(QString::fromUtf8(line.mid(6)));
                const QPoint middle = widget ? widget->mapToGlobal(widget->rect().center()) : QPoint(-1, -1);
                return "where " + QByteArray::number(middle.x()) + ' ' + QByteArray::number(middle.y());
            }
            if (line.startsWith("set")) { // "set" alone (trimmed): empty
                field()->setPlainText(QString::fromUtf8(QByteArray::fromHex(line.mid(3).trimmed())));
                field()->moveCursor(QTextCursor::End);
                return "set ok";
            }
            if (line == "window")
                return "window " + QByteArray::number(sheet->winId());
            if (line == "rewrites")
                return "rewrites " + QByteArray::number(rewrites);
            if (line == "outcomes")
                return "outcomes " + QByteArray::number(flow->practiceOutcomeCount());
            return {};
        });
}

// ---- the tests ----

const QString kOwnKey = QStringLiteral("sk-practice-own-key-1414213562");

// The practice window's process, talked to over its standard input and output.
class PracticeWindowProcess {
public:
    // This program with the window's test alone, on the display, started as a
    // session starts an application: the configuration folder `config`, and
    // QT_IM_MODULE only when `module` is given; `enginePreferences`: the
    // engine's preference folder, whose action ends the guide then follows.
    bool start(const QString &config, const std::optional<QString> &module, const QString &enginePreferences = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!enginePreferences.isEmpty())
            environment.insert(QStringLiteral("QUILL_ENGINE_PREFERENCES"), enginePreferences);
        environment.remove(QStringLiteral("QT_IM_MODULE"));
        environment.remove(QStringLiteral("IBUS_ADDRESS"));
        if (module)
            environment.insert(QStringLiteral("QT_IM_MODULE"), *module);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("openbox"));
        environment.insert(QStringLiteral("QUILL_PRACTICE_WINDOW"), QStringLiteral("1"));
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        m_process.emplace(environment);
        if (!m_process->start(QStringLiteral("PracticeWindow.*")))
            return false;
        m_window = m_process->ask("window").value_or(QByteArray()).toULong();
        return m_window != 0;
    }

    unsigned long window() const { return m_window; }
    std::optional<QString> read(const QByteArray &what)
    {
        const std::optional<QByteArray> reply = m_process->ask(what);
        return reply ? std::optional(QString::fromUtf8(QByteArray::fromHex(*reply))) : std::nullopt;
    }
    bool set(const QString &text) { return m_process->ask("set " + text.toUtf8().toHex()).has_value(); }
    // The rest of the answer to `command`, as it is.
    QString ask(const QByteArray &command)
    {
        return QString::fromUtf8(m_process->ask(command).value_or(QByteArray("(no answer)")));
    }

private:
    std::optional<WindowProcess> m_process;
    unsigned long m_window = 0;
};

// openbox on the display, once it manages it (it names itself on the root
// window); it ends with the object.
class Openbox {
public:
    Openbox()
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    }
    ~Openbox()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10'000))
            m_process.kill();
    }
    bool manages() const
    {
        Display *display = XOpenDisplay(nullptr);
        if (!display)
            return false;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long left = 0;
        unsigned char *data = nullptr;
        const bool named = XGetWindowProperty(display, DefaultRootWindow(display),
                                              XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                                              XA_WINDOW, &type, &format, &items, &left, &data) == Success
                           && items == 1;
        if (data)
            XFree(data);
        XCloseDisplay(display);
        return named;
    }

private:
    QProcess m_process;
};

class PracticeFieldDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_keys.isOpen()) << "no X display";
        ASSERT_TRUE(m_program.setInformation(QJsonObject{{"CFBundleIdentifier", "com.halvoric.inputmethod.Quillvane"},
                                                         {"CFBundleVersion", "42"}}));
        ASSERT_TRUE(m_program.useOwnKey(service.baseURL(QStringLiteral("/v1")), QStringLiteral("practice-model"), kOwnKey));
        // Outside GNOME, where the Caps key keeps its role and Alt+Return converts.
        m_program.daemon().setEnvironment("XDG_CURRENT_DESKTOP", "openbox");
        ASSERT_TRUE(m_program.start());
    }

    void TearDown() override
    {
        m_selector.reset();
        EXPECT_TRUE(m_program.stop()) << "a process of the daemon was left behind";
        if (HasFailure())
            std::cerr << "engine log:\n" << m_program.log().toStdString() << "\ndaemon:\n" << m_program.daemon().log().toStdString();
    }

    // The address file the session's daemon leaves for the clients of this
    // display, in the configuration folder of the window's process.
    bool writeAddressFile()
    {
        QFile machineId(QStringLiteral("/var/lib/dbus/machine-id"));
        if (!machineId.open(QIODevice::ReadOnly)) {
            machineId.setFileName(QStringLiteral("/etc/machine-id"));
            if (!machineId.open(QIODevice::ReadOnly))
                return false;
        }
        const QString display = qEnvironmentVariable("DISPLAY").section(u':', 1).section(u'.', 0, 0);
        const QString name = QString::fromLatin1(machineId.readAll().trimmed()) + QStringLiteral("-unix-") + display;
        QDir(m_config.path()).mkpath(QStringLiteral("ibus/bus"));
        QFile file(m_config.filePath(QStringLiteral("ibus/bus/") + name));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        // The daemon's process: the private daemon is this process's child,
        // and lives as long as this process does.
        file.write("# This file is created by ibus-daemon, please do not modify it.\nIBUS_ADDRESS="
                   + m_program.daemon().address().toUtf8() + "\nIBUS_DAEMON_PID=" + QByteArray::number(getpid()) + '\n');
        return true;
    }

    // Our engine becomes the daemon's global engine, as a user selects it,
    // and arms its triggers.
    void selectEngine()
    {
        m_selector = std::make_unique<IbusTestClient>(m_program.connection(), QStringLiteral("gtk3-im:selector"));
        m_selector->focusIn();
        ASSERT_TRUE(m_selector->selectEngine(QString::fromLatin1(InstalledInputMethod::kEngineName)));
        ASSERT_TRUE(waitUntil([&] { return m_selector->engineAskedForText(); }, 30s)) << "the engine did not come up";
        ASSERT_TRUE(waitUntil([&] { return m_program.log().contains(QStringLiteral("triggerArming status=armed")); }, 20s));
        m_selector->focusOut();
    }

    LoopbackAIService service{LoopbackHttpServer::Scheme::http};
    // Another input source to switch to and back, as Super+Space does.
    InstalledInputMethod m_program{QStringLiteral(QUILL_INPUT_METHOD_PROGRAM), QStringLiteral(QUILL_IBUS_COMPONENT_NAME),
                                   {{QStringLiteral("org.quillvane.test.PlainEngine"), QStringLiteral("plain"),
                                     QStringLiteral(QUILL_PLAIN_ENGINE)}}};
    std::unique_ptr<IbusTestClient> m_selector;
    XKeyboard m_keys;
    QTemporaryDir m_config;
};

TEST_F(PracticeFieldDesktopTest, ConvertsWithoutAModuleAskedForWhereTheSessionsIbusRuns)
{
    ASSERT_TRUE(writeAddressFile());
    ASSERT_NO_FATAL_FAILURE(selectEngine());
    // Keys typed before the window's input context has the program's focus
    // pass the program by.
    const auto focusedContexts = [&] { return m_program.log().count(u" inputContext focused "_qs); };
    const qsizetype focused = focusedContexts();
    PracticeWindowProcess window;
    ASSERT_TRUE(window.start(m_config.path(), std::nullopt)) << "the practice window did not come up";
    EXPECT_EQ(window.read("status"), u"Waiting for a converted result"_qs);

    m_keys.focus(window.window());
    ASSERT_TRUE(waitUntil([&] { return focusedContexts() > focused; }, 20s)) << "the window's focus never reached the program";
    ASSERT_TRUE(window.set(QString()));
    m_keys.type(QStringLiteral("ni hao"));
    ASSERT_TRUE(waitUntil([&] { return window.read("text") == u"ni hao"_qs; }, 20s)) << "typing did not arrive";
    // The model converts the one paragraph it is sent.
    service.script({AIReply::answerFrom([](const QString &) { return QStringLiteral("你好"); })});
    m_keys.tap("Return", {QStringLiteral("Alt_L")});
    EXPECT_TRUE(waitUntil([&] { return window.read("text") == u"你好"_qs; }, 20s))
        << "the field shows: " << window.read("text").value_or(u"(no answer)"_qs).toStdString();
    EXPECT_EQ(window.read("status"), u"Conversion completed"_qs);
}

// The same with accessibility on before the programs start, as a screen
// reader switches it on (they join the bus as they start), and the engine's
// windows on the display, as on a desktop: a screen reader follows the bus.
class PracticeFieldHeardTest : public PracticeFieldDesktopTest {
protected:
    void SetUp() override
    {
        // The loop that takes in the bus's events.
        widgetApplication();
        ASSERT_TRUE(switchAccessibility(true)) << "no accessibility bus";
        m_reader.emplace();
        ASSERT_TRUE(m_reader->isConnected()) << "no accessibility bus";
        m_reader->followFocus();
        m_program.daemon().setEnvironment("DISPLAY", qgetenv("DISPLAY"));
        m_program.daemon().setEnvironment("QT_QPA_PLATFORM", "xcb");
        ASSERT_NO_FATAL_FAILURE(PracticeFieldDesktopTest::SetUp());
    }
    void TearDown() override
    {
        PracticeFieldDesktopTest::TearDown();
        // Off for the tests after these.
        switchAccessibility(false);
    }
    static bool switchAccessibility(bool on)
    {
        QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Set"));
        set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(on));
        return QDBusConnection::sessionBus().call(set).type() == QDBusMessage::ReplyMessage;
    }

    std::optional<ScreenReader> m_reader;
};

// A failed conversion is heard: the engine's badge is a notification on the
// accessibility bus, which a screen reader speaks as it starts showing,
// named by what went wrong; the field keeps its text. A second failure is
// heard again.
TEST_F(PracticeFieldHeardTest, AFailedConversionIsToldEachTime)
{
    ASSERT_TRUE(writeAddressFile());
    ASSERT_NO_FATAL_FAILURE(selectEngine());
    const auto focusedContexts = [&] { return m_program.log().count(u" inputContext focused "_qs); };
    const qsizetype focused = focusedContexts();
    PracticeWindowProcess window;
    ASSERT_TRUE(window.start(m_config.path(), std::nullopt)) << "the practice window did not come up";
    m_keys.focus(window.window());
    ASSERT_TRUE(waitUntil([&] { return focusedContexts() > focused; }, 20s)) << "the window's focus never reached the program";
    ASSERT_TRUE(window.set(QString()));
    m_keys.type(QStringLiteral("ni hao"));
    ASSERT_TRUE(waitUntil([&] { return window.read("text") == u"ni hao"_qs; }, 20s)) << "typing did not arrive";
    service.script({AIReply::serverErrorHtml()});
    (void)m_reader->told();
    QStringList heard;
    const auto heardTimes = [&](qsizetype times) {
        return waitUntil(
            [&] {
                heard += ScreenReader::notifications(m_reader->told());
                return heard.count(u"AI service error"_qs) >= times;
            },
            20s);
    };
    m_keys.tap("Return", {QStringLiteral("Alt_L")});
    EXPECT_TRUE(heardTimes(1)) << "notifications heard: " << heard.join(u" | "_qs).toStdString();
    // Again, while the badge may still show or after it went.
    m_keys.tap("Return", {QStringLiteral("Alt_L")});
    EXPECT_TRUE(heardTimes(2)) << "notifications heard: " << heard.join(u" | "_qs).toStdString();
    EXPECT_EQ(window.read("text"), u"ni hao"_qs);
}

// The step says how each conversion in its field ended, as the engine tells
// it over the session bus, and a screen reader hears each: a second
// conversion like the first, and a failure after them, shown in place of
// "Conversion completed", and again at a second failure.
TEST_F(PracticeFieldHeardTest, ThePracticeStatusTellsEachOutcomeAFailureIncluded)
{
    ASSERT_TRUE(writeAddressFile());
    ASSERT_NO_FATAL_FAILURE(selectEngine());
    const auto focusedContexts = [&] { return m_program.log().count(u" inputContext focused "_qs); };
    const qsizetype focused = focusedContexts();
    PracticeWindowProcess window;
    ASSERT_TRUE(window.start(m_config.path(), std::nullopt, m_program.daemon().configFolder() + u"/quillvane"_qs))
        << "the practice window did not come up";
    m_keys.focus(window.window());
    ASSERT_TRUE(waitUntil([&] { return focusedContexts() > focused; }, 20s)) << "the window's focus never reached the program";
    // "ni hao" typed afresh into the emptied field.
    const auto typeAfresh = [&] {
        ASSERT_TRUE(window.set(QString()));
        m_keys.type(QStringLiteral("ni hao"));
        ASSERT_TRUE(waitUntil([&] { return window.read("text") == u"ni hao"_qs; }, 20s)) << "typing did not arrive";
    };
    service.script({AIReply::answerFrom([](const QString &) { return QStringLiteral("你好"); })});
    QStringList heard;
    const auto hears = [&](const QString &notification, qsizetype times) {
        return waitUntil(
            [&] {
                heard += ScreenReader::notifications(m_reader->told());
                return heard.count(notification) >= times;
            },
            20s);
    };
    const auto outcomes = [&](int count) {
        return waitUntil([&] { return window.ask("outcomes") == QString::number(count); }, 20s);
    };
    const QString completed = u"Conversion completed"_qs;
    const QString failed = u"Conversion failed: AI service error"_qs;

    ASSERT_NO_FATAL_FAILURE(typeAfresh());
    m_keys.tap("Return", {QStringLiteral("Alt_L")});
    ASSERT_TRUE(waitUntil([&] { return window.read("text") == u"你好"_qs; }, 20s)) << "the first conversion";
    EXPECT_TRUE(outcomes(1));
    EXPECT_TRUE(hears(completed, 1)) << heard.join(u" | "_qs).toStdString();
    // A second conversion like the first, after the first: the line stays,
    // and is said again.
    service.script({AIReply::answerFrom([](const QString &asked) {
        return asked.contains(QStringLiteral("你好")) ? QStringLiteral("你好 你好") : QStringLiteral("你好");
    })});
    m_keys.type(QStringLiteral(" ni hao"));
    ASSERT_TRUE(waitUntil([&] { return window.read("text") == u"你好 ni hao"_qs; }, 20s)) << "typing did not arrive";
    m_keys.tap("Return", {QStringLiteral("Alt_L")});
    ASSERT_TRUE(waitUntil([&] { return !window.read("text").value_or(u"ni"_qs).contains(u"ni"_qs); }, 20s))
        << "the second conversion: " << window.read("text").value_or(u"(no answer)"_qs).toStdString();
    EXPECT_EQ(window.read("text"), u"你好 你好"_qs);
    EXPECT_TRUE(outcomes(2));
    EXPECT_TRUE(hears(completed, 2)) << heard.join(u" | "_qs).toStdString();
    EXPECT_EQ(window.read("status"), completed);
    // A failure after them: shown, and said by the input method's badge at
    // the caret, not again by the page.
    ASSERT_NO_FATAL_FAILURE(typeAfresh());
    service.script({AIReply::serverErrorHtml()});
    m_keys.tap("Return", {QStringLiteral("Alt_L")});
    EXPECT_TRUE(waitUntil([&] { return window.read("status") == failed; }, 20s))
        << window.read("status").value_or(u"(no answer)"_qs).toStdString();
    m_keys.tap("Return", {QStringLiteral("Alt_L")});
    EXPECT_TRUE(outcomes(4));
    EXPECT_EQ(heard.count(failed), 0) << heard.join(u" | "_qs).toStdString();
    EXPECT_EQ(window.read("text"), u"ni hao"_qs);
    // Each conversion was said once, with nothing in between.
    EXPECT_EQ(heard.count(completed), 2) << heard.join(u" | "_qs).toStdString();
    EXPECT_FALSE(heard.contains(u"Waiting for a converted result"_qs)) << heard.join(u" | "_qs).toStdString();
}

TEST_F(PracticeFieldDesktopTest, SaysWhyNothingConvertsWhereTheWindowCannotReachIbus)
{
    struct Case {
        const char *name;
        bool addressFile;
        std::optional<QString> module;
        QString status;
    };
    const QList<Case> cases{
        {"no IBus daemon for the session", false, std::nullopt,
         u"This window opened while IBus was not running, so nothing typed here reaches Quillvane. Try Quillvane in "
         u"another application, then press Finish Setup; or open Quillvane again to try it here."_qs},
        {"the user's own module", true, u"compose"_qs,
         u"This window uses the input-method module \u201ccompose\u201d (QT_IM_MODULE), which does not reach IBus. "
         u"Try Quillvane in another application, then press Finish Setup; or open Quillvane again with "
         u"QT_IM_MODULE=ibus."_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_config.filePath(QStringLiteral("ibus"))).removeRecursively();
        if (c.addressFile) {
            ASSERT_TRUE(writeAddressFile());
        }
        PracticeWindowProcess window;
        ASSERT_TRUE(window.start(m_config.path(), c.module)) << "the practice window did not come up";
        EXPECT_EQ(window.read("status"), c.status);
    }
}

// The step follows the input source the session switches to (the daemon's
// global engine, as IBus's panel or GNOME Shell sets it): another one is
// named, with how to switch here; Quillvane brings the wait back. The
// field's text stays as it is through the switches.
TEST_F(PracticeFieldDesktopTest, SaysWhenAnotherInputSourceIsActiveAndFollowsTheSwitch)
{
    ASSERT_TRUE(writeAddressFile());
    IbusTestClient session(m_program.connection(), QStringLiteral("gtk3-im:session"));
    ASSERT_TRUE(session.selectEngine(QStringLiteral("plain")));
    PracticeWindowProcess window;
    ASSERT_TRUE(window.start(m_config.path(), std::nullopt)) << "the practice window did not come up";
    const QString otherSource = u"Quillvane is not the active input source now, so nothing typed here reaches it. "
                                u"Switch to Quillvane with Super+Space, IBus's shortcut (or in the IBus menu, where a panel "
                                u"shows its keyboard icon)."_qs;
    const QString waiting = u"Waiting for a converted result"_qs;
    const auto statusBecomes = [&](const QString &wanted) {
        return waitUntil([&] { return window.read("status") == wanted; }, 20s);
    };
    EXPECT_TRUE(statusBecomes(otherSource)) << window.read("status").value_or(u"(no answer)"_qs).toStdString();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(session.selectEngine(QString::fromLatin1(InstalledInputMethod::kEngineName)));
        EXPECT_TRUE(statusBecomes(waiting)) << window.read("status").value_or(u"(no answer)"_qs).toStdString();
        ASSERT_TRUE(session.selectEngine(QStringLiteral("plain")));
        EXPECT_TRUE(statusBecomes(otherSource)) << window.read("status").value_or(u"(no answer)"_qs).toStdString();
    }
    EXPECT_EQ(window.ask("rewrites"), u"0"_qs);
}

// The guide walked as a user walks it, under openbox: keys and clicks into
// the practice window, read back from it.
class PracticeWalkTest : public PracticeFieldDesktopTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PracticeFieldDesktopTest::SetUp());
        ASSERT_TRUE(waitUntil([&] { return m_openbox.manages(); }, 20s)) << "openbox did not come up";
        ASSERT_TRUE(writeAddressFile());
        if (m_engineFirst) {
            ASSERT_NO_FATAL_FAILURE(selectEngine());
        }
        ASSERT_NO_FATAL_FAILURE(openWindow());
    }
    void TearDown() override
    {
        m_window.reset();
        PracticeFieldDesktopTest::TearDown();
    }

    // The window's state, as "state" answers it.
    QString state() { return m_window->ask("state"); }
    bool stateHolds(const QString &part) { return state().split(u' ').contains(part); }
    void openWindow()
    {
        m_window = std::make_unique<PracticeWindowProcess>();
        ASSERT_TRUE(m_window->start(m_config.path(), std::nullopt)) << "the practice window did not come up";
        ASSERT_TRUE(waitUntil([&] { return stateHolds(u"focus=practiceField"_qs); }, 20s))
            << "the window's field never had the focus: " << state().toStdString();
    }
    // A click into the middle of the window's widget `name`.
    void click(const char *name)
    {
        const QStringList at = m_window->ask(QByteArray("where ") + name).split(u' ');
        Display *display = XOpenDisplay(nullptr);
        XTestFakeMotionEvent(display, -1, at.value(0).toInt(), at.value(1).toInt(), CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
        XCloseDisplay(display);
    }
    // Back to the shortcuts, then Continue into the practice again.
    void enterAgain()
    {
        click("onboardingBackButton");
        ASSERT_TRUE(waitUntil([&] { return stateHolds(u"step=2"_qs); }, 20s)) << state().toStdString();
        click("onboardingPrimaryButton");
        ASSERT_TRUE(waitUntil([&] { return stateHolds(u"step=3"_qs) && stateHolds(u"focus=practiceField"_qs); }, 20s))
            << state().toStdString();
    }
    std::string read(const QByteArray &what) { return m_window->read(what).value_or(u"(no answer)"_qs).toStdString(); }
    // The step as each entry starts it: "ni hao", the caret at its end, and
    // Finish Setup waiting for a conversion.
    void expectEntered()
    {
        EXPECT_EQ(read("text"), "ni hao");
        EXPECT_TRUE(stateHolds(u"caret=6"_qs) && stateHolds(u"primary=0"_qs)) << state().toStdString();
        // Once the window heard of the input source the case left active.
        EXPECT_TRUE(waitUntil([&] { return read("status") == "Waiting for a converted result"; }, 20s)) << read("status");
    }
    // Alt+Return, as the step says, and the field read back until it shows 你好.
    void convert()
    {
        service.script({AIReply::answerFrom([](const QString &) { return QStringLiteral("你好"); })});
        m_keys.tap("Return", {QStringLiteral("Alt_L")});
        ASSERT_TRUE(waitUntil([&] { return m_window->read("text") == u"你好"_qs; }, 20s))
            << "the field shows: " << read("text");
        EXPECT_EQ(read("status"), "Conversion completed");
        EXPECT_TRUE(stateHolds(u"primary=1"_qs)) << state().toStdString();
    }
    // Tab to the next widget and Shift+Tab back: the field loses the focus and gets it back.
    void tabAwayAndBack()
    {
        m_keys.tap("Tab");
        ASSERT_TRUE(waitUntil([&] { return !stateHolds(u"focus=practiceField"_qs); }, 20s));
        m_keys.tap("Tab", {QStringLiteral("Shift_L")});
        ASSERT_TRUE(waitUntil([&] { return stateHolds(u"focus=practiceField"_qs); }, 20s));
    }
    // Each entry: what the case does first, then the step as it starts, its
    // conversion, and the next entry.
    struct Case {
        const char *name;
        std::function<void()> before;
        int entries;
    };
    void walk(const QList<Case> &cases)
    {
        for (const Case &c : cases) {
            for (int entry = 0; entry < c.entries; ++entry) {
                SCOPED_TRACE(testing::Message() << c.name << ", entry " << entry + 1);
                ASSERT_NO_FATAL_FAILURE(c.before());
                expectEntered();
                ASSERT_NO_FATAL_FAILURE(convert());
                ASSERT_NO_FATAL_FAILURE(enterAgain());
            }
        }
    }

    // The daemon's clients other than this process's connection: the
    // window's IBus module, once it connected, and the engine.
    int otherClients()
    {
        GVariant *reply = g_dbus_connection_call_sync(m_program.connection(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "ListNames", nullptr, G_VARIANT_TYPE("(as)"),
                                                      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (!reply)
            return 0;
        const char *ours = g_dbus_connection_get_unique_name(m_program.connection());
        int others = 0;
        GVariantIter *names = nullptr;
        const char *name = nullptr;
        g_variant_get(reply, "(as)", &names);
        while (g_variant_iter_next(names, "&s", &name))
            others += name[0] == ':' && g_strcmp0(name, ours) != 0;
        g_variant_iter_free(names);
        g_variant_unref(reply);
        return others;
    }

    // Our engine is selected before the window opens.
    bool m_engineFirst = true;
    Openbox m_openbox;
    std::unique_ptr<PracticeWindowProcess> m_window;
};

// The window opens first, as the step asks a user to select Quillvane.
class PracticeWalkEngineLaterTest : public PracticeWalkTest {
protected:
    PracticeWalkEngineLaterTest() { m_engineFirst = false; }
};

TEST_F(PracticeWalkTest, ConvertsItsTextOnEveryEntryIntoTheStep)
{
    walk({
        {"entered again after a conversion", [] {}, 2},
        {"Tab then Shift+Tab", [&] { tabAwayAndBack(); }, 3},
        // The field's text was the last the daemon passed the engine when the
        // window closed: the next window's field sends the same.
        {"the window closed on the step and opened again, twice",
         [&] {
             for (int opening = 0; opening < 2; ++opening)
                 ASSERT_NO_FATAL_FAILURE(openWindow());
         },
         2},
    });
}

TEST_F(PracticeWalkTest, ConvertsAfterIbusRestartsOrTheInputSourceChangesWithTheWindowOpen)
{
    walk({
        {"IBus restarted while the window stayed open",
         [&] {
             // The new engine's trigger is armed a moment after it starts.
             const auto armed = [&] { return m_program.log().count(u"triggerArming status=armed"_qs); };
             const qsizetype armedBefore = armed();
             m_selector.reset();
             ASSERT_TRUE(m_program.stop()) << "a process of the daemon was left behind";
             ASSERT_TRUE(m_program.start());
             // The daemon writes its address file anew; Qt's module follows it.
             ASSERT_TRUE(writeAddressFile());
             ASSERT_TRUE(waitUntil([&] { return otherClients() > 0; }, 20s))
                 << "the window's IBus module never connected to the new daemon";
             // The session selects the input source it had, with no field focused.
             IbusTestClient session(m_program.connection(), QStringLiteral("gtk3-im:session"));
             ASSERT_TRUE(session.selectEngine(QString::fromLatin1(InstalledInputMethod::kEngineName)));
             ASSERT_TRUE(waitUntil([&] { return armed() > armedBefore; }, 20s)) << "the new engine never armed its trigger";
         },
         3},
        {"another input source and back, as Super+Space switches them",
         [&] {
             IbusTestClient session(m_program.connection(), QStringLiteral("gtk3-im:session"));
             ASSERT_TRUE(session.selectEngine(QStringLiteral("plain")));
             ASSERT_TRUE(session.selectEngine(QString::fromLatin1(InstalledInputMethod::kEngineName)));
         },
         3},
    });
}

// The session's first engine starts while the window's field has the focus:
// the daemon tells it of that field before it knows which one it is.
TEST_F(PracticeWalkEngineLaterTest, ConvertsOnEveryEntryWhenTheEngineStartsWithTheWindowOpen)
{
    // Selected with no field of ours focused, as `ibus engine` does.
    IbusTestClient session(m_program.connection(), QStringLiteral("gtk3-im:session"));
    ASSERT_TRUE(session.selectEngine(QString::fromLatin1(InstalledInputMethod::kEngineName)));
    ASSERT_TRUE(waitUntil([&] { return m_program.log().contains(u"triggerArming status=armed"_qs); }, 20s))
        << "the engine never armed its trigger";
    walk({
        {"Tab then Shift+Tab", [&] { tabAwayAndBack(); }, 2},
        {"entered again after a conversion", [] {}, 1},
    });
}

} // namespace
} // namespace quill::test

int main(int argc, char **argv)
{
    // The window's process chooses as the program does: first thing.
    if (qEnvironmentVariableIsSet("QUILL_PRACTICE_WINDOW"))
        quill::test::g_windowInputMethod = quill::chooseWindowInputMethod();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
