// Conversions as a new user makes them in real applications on an X display
// of the test's own (tests/run-on-desktop.sh): GTK 3 (an entry and a text
// view), GTK 4 (an entry), Qt 6 (a line edit and a text edit) and xterm,
// each through a private ibus-daemon running the built program, a private
// session bus and keyring, and a loopback OpenAI-compatible service. The
// desktop is GNOME's as far as the keyboard goes (a stand-in applies GNOME's
// keyboard options to the X server) unless a fixture says it is a desktop
// that applies none (WithoutGnomeTest). Keys go
// to the application through the X server; the field is read back from the
// application. Every attempt counts as exact, source left, doubled or lost,
// and nothing may be doubled or lost.

#include "tests/inputmethod/desktop/DesktopField.h"

#include "tests/support/analytics/LoopbackAnalyticsCollector.h"
#include "tests/support/http/LoopbackAIService.h"
#include "tests/support/ime/ibus/IbusTestClient.h"
#include "tests/support/ime/ibus/InstalledInputMethod.h"
#include "tests/support/keyboard/StandInGnomeShell.h"

#include "shared/settings/AISettings.h"
#include "shared/telemetry/ProductAnalytics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>

namespace quill::test {
namespace {

using namespace std::chrono_literals;
using Kind = DesktopField::Kind;

const QString kOwnKey = QStringLiteral("sk-desktop-own-key-2718281828");
const QString kTyped = QStringLiteral("ni hao");
const QString kConverted = QStringLiteral("你好");
// The end of the typed text alone, selected.
const std::map<QString, QString> kConvertedParts{{QStringLiteral("hao"), QStringLiteral("好")},
                                                 {QStringLiteral("o"), QStringLiteral("哦")}};
// Typed into a password field after the trigger, to see the trigger handled.
const QString kTypedAfterSecret = QStringLiteral("x");

// The action menu opens with Alt+Shift+Return or Alt+Caps Lock.
enum class Trigger { capsKey, altReturn, menu, menuByCapsKey };

// The text a request asks to convert: its writable target when it carries
// context, else all of it.
QString targetOf(const QString &asked)
{
    const QString open = QStringLiteral("<quillvane_target>");
    const QString close = QStringLiteral("</quillvane_target>");
    const qsizetype start = asked.indexOf(open);
    const qsizetype end = asked.indexOf(close);
    if (start < 0 || end < start)
        return asked;
    return asked.mid(start + open.size(), end - start - open.size()).trimmed();
}

// The model converts the pinyin of whatever it is sent (a part of it alone too).
AIReply pinyinReply()
{
    return AIReply::answerFrom([](const QString &asked) {
        const QString target = targetOf(asked);
        if (const auto part = kConvertedParts.find(target); part != kConvertedParts.end())
            return part->second;
        return QString(target).replace(kTyped, kConverted);
    });
}

// One attempt: the field before typing (text, and the characters selected
// once typed, if any), what is typed, the trigger, and the text the field
// shows around the source.
struct Attempt {
    Attempt(const char *name, Trigger key, QString earlier = {}, QString text = kTyped, QString later = {})
        : caseName(name), trigger(key), before(std::move(earlier)), typed(std::move(text)), after(std::move(later))
    {
    }

    const char *caseName;
    Trigger trigger = Trigger::capsKey;
    QString before;
    QString typed = kTyped;
    QString after;
    // Characters to select once the text is in place (start, end).
    std::optional<std::pair<int, int>> selection;
    // The service's answer comes this late, and the user types this meanwhile.
    std::chrono::milliseconds answerDelay{0};
    QString typedMeanwhile;
    bool serviceFails = false;
    // The consent alert's key ("Return": Allow and Continue, "Escape": Not
    // Now), where the trigger asks for consent.
    const char *consentAnswer = nullptr;
    // The action menu's key for the item to choose (Trigger::menu).
    const char *menuItem = nullptr;
    // What the user does once the text is in place, before the trigger, and
    // how long after it the trigger comes.
    std::function<void()> beforeTrigger;
    std::chrono::milliseconds settle{150};
};

struct Tally {
    int attempts = 0;
    int exact = 0;
    int left = 0;
    int doubled = 0;
    int lost = 0;
    int requests = 0;
};

class DesktopConversionTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        if (GetParam() >= Kind::firefoxInput && qEnvironmentVariableIsEmpty("QUILL_ACCEPTANCE_BROWSERS"))
            GTEST_SKIP() << "browsers and gedit run in scripts/acceptance";
        ASSERT_TRUE(m_keys.isOpen()) << "no X display";
        // Whatever an earlier test left of the keyboard.
        ASSERT_TRUE(resetKeymap()) << "setxkbmap failed";
        m_keys.unlockCaps();
        m_program.daemon().setEnvironment("XDG_CURRENT_DESKTOP", m_gnomeDesktop ? "GNOME" : "openbox");
        if (m_gnomeDesktop) {
            // The program's GNOME settings in a key file that the stand-in
            // for GNOME watches and applies to the X server.
            m_program.daemon().setEnvironment("GSETTINGS_BACKEND", "keyfile");
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_program.daemon().configFolder());
            ASSERT_TRUE(m_gnome.start(QStringLiteral(QUILL_GNOME_KEYMAP_STAND_IN), environment))
                << "the stand-in for GNOME did not come up";
        }
        // Analytics on, for the event each action records at its end.
        ASSERT_TRUE(m_program.setInformation(QJsonObject{{"CFBundleIdentifier", "com.halvoric.inputmethod.Quillvane"},
                                                         {"CFBundleVersion", "42"},
                                                         {ProductAnalytics::kTokenInfoKey, "phc-desktop-project"},
                                                         {ProductAnalytics::kHostInfoKey, m_collector.host()}}));
        m_program.settings().sharedSuite()->setValue(ProductAnalytics::kConsentKey, true);
        ASSERT_TRUE(m_program.useOwnKey(service.baseURL(QStringLiteral("/v1")), QStringLiteral("desktop-model"), kOwnKey));
        // The program in the X11 session, as a desktop starts it (its keymap
        // and latch); its windows stay offscreen unless the fixture wants
        // them on the display.
        m_program.daemon().setEnvironment("DISPLAY", qgetenv("DISPLAY"));
        if (m_windowsOnDisplay) {
            // The program's windows (the consent alert) on the test's
            // display, where they take the focus as on a desktop.
            m_program.daemon().setEnvironment("QT_QPA_PLATFORM", "xcb");
        }
        ASSERT_TRUE(m_program.start());
        // The daemon's own XIM server, for the terminal.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("IBUS_ADDRESS"), m_program.daemon().address());
        m_xim.setProcessEnvironment(environment);
        m_xim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (GetParam() == Kind::xterm) {
            m_xim.start(QStringLiteral("/usr/libexec/ibus-x11"), {});
            ASSERT_TRUE(m_xim.waitForStarted(5000));
        }
        // Our engine becomes the daemon's global engine, as a user selects
        // it; the program starts and arms its triggers.
        m_selector = std::make_unique<IbusTestClient>(m_program.connection(), QStringLiteral("gtk3-im:selector"));
        if (!m_selectedInField) {
            m_selector->focusIn();
            ASSERT_TRUE(m_selector->selectEngine(QString::fromLatin1(InstalledInputMethod::kEngineName)));
            ASSERT_TRUE(waitUntil([&] { return m_selector->engineAskedForText(); }, 30s)) << "the engine did not come up";
            ASSERT_TRUE(waitUntil([&] { return triggersArmed(); }, 20s));
            m_selector->focusOut();
        }

        const qsizetype contexts = focusedContexts();
        m_field = DesktopField::open(GetParam(), m_program.daemon().address());
        ASSERT_TRUE(m_field) << "the application did not start";
        m_keys.focus(m_field->window());
        if (m_selectedInField) {
            // Selected while the field has the focus (the daemon's focused
            // context is the field's): the program's first engine hears of
            // the field's input context without its name.
            ASSERT_TRUE(waitUntil([&] {
                const QString focused = daemonFocusedContext();
                return !focused.isEmpty() && focused != m_selector->path();
            }, 20s)) << "the field's focus never reached the daemon";
            ASSERT_TRUE(m_selector->selectEngine(QString::fromLatin1(InstalledInputMethod::kEngineName)));
            ASSERT_TRUE(waitUntil([&] { return triggersArmed(); }, 30s));
        }
        ASSERT_TRUE(waitUntil([&] { return focusedContexts() > contexts; }, 20s))
            << "the field's focus never reached the program";
    }

    void TearDown() override
    {
        if (!m_field && !m_selector)
            return; // skipped
        m_field.reset();
        m_selector.reset();
        if (m_xim.state() != QProcess::NotRunning) {
            m_xim.terminate();
            if (!m_xim.waitForFinished(3000))
                m_xim.kill();
            m_xim.waitForFinished(3000);
        }
        EXPECT_TRUE(m_program.stop()) << "a process of the daemon was left behind";
        m_gnome.stop();
        resetKeymap();
        m_keys.unlockCaps();
        if (HasFailure() || qEnvironmentVariableIsSet("QUILL_DESKTOP_LOGS"))
            std::cerr << "engine log:\n" << engineLog().toStdString() << "\ndaemon:\n"
                      << m_program.daemon().log().toStdString();
    }

    QString engineLog() const { return m_program.log(); }
    // Alt+Return armed, and on GNOME's desktop the Caps key too, once the
    // stand-in applied the program's option.
    bool triggersArmed() const
    {
        const QString log = engineLog();
        return log.contains(QStringLiteral("triggerArming status=armed key=optionReturn"))
               && (!m_gnomeDesktop || log.contains(QStringLiteral("triggerArming status=armed key=capsLock")));
    }
    // Actions that ended so far: each records its end (an analytics event),
    // but for one that captured nothing, which says so instead.
    qsizetype endedActions() const
    {
        const QString log = engineLog();
        // Nothing captured: an empty field, or one that could not be read.
        return log.count(QStringLiteral(" Captured event=conversion_finished")) + log.count(QStringLiteral(" actionStatus status=3\n"))
               + log.count(QStringLiteral(" actionStatus status=14\n"));
    }
    // The input context the daemon has focused, as it tells its clients;
    // empty while none has the focus.
    QString daemonFocusedContext() const
    {
        GError *error = nullptr;
        GVariant *reply = g_dbus_connection_call_sync(
            m_program.connection(), "org.freedesktop.IBus", "/org/freedesktop/IBus", "org.freedesktop.IBus",
            "CurrentInputContext", nullptr, G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (!reply) {
            g_clear_error(&error);
            return {};
        }
        const gchar *path = nullptr;
        g_variant_get(reply, "(&o)", &path);
        const QString focused = QString::fromUtf8(path);
        g_variant_unref(reply);
        return focused;
    }
    // Focuses of an input context the program took in: keys typed into a
    // window before its context's focus reached the program pass it by.
    qsizetype focusedContexts() const { return engineLog().count(QStringLiteral(" inputContext focused ")); }
    int modelRequests() const
    {
        int count = 0;
        for (const ReceivedRequest &request : service.received())
            count += request.target.contains("chat/completions") || request.target.contains("/responses");
        return count;
    }
    // The text the last request asked to convert.
    QString lastTarget() const
    {
        const QList<ReceivedRequest> received = service.received();
        for (auto it = received.rbegin(); it != received.rend(); ++it) {
            if (!it->target.contains("chat/completions"))
                continue;
            const QJsonArray messages = QJsonDocument::fromJson(it->body).object().value("messages").toArray();
            return messages.isEmpty() ? QString() : targetOf(messages.last().toObject().value("content").toString());
        }
        return {};
    }

    // Types `text` at the field's caret; where the field may take keys typed
    // quickly out of order, each key once the one before shows.
    void typeInField(const QString &text)
    {
        if (!m_field->reordersQuickKeys()) {
            m_keys.type(text);
            return;
        }
        for (const QChar character : text) {
            const std::optional<FieldContents> before = m_field->read();
            m_keys.type(QString(character));
            waitUntil([&] {
                const std::optional<FieldContents> shown = m_field->read();
                return shown && before && shown->text.size() > before->text.size();
            }, 20s);
        }
    }

    // Runs one attempt and counts it in `tally`; the field it ended with.
    // Typing that did not arrive as typed is typed again (three times at
    // most), before any trigger.
    QString attempt(const Attempt &a, Tally &tally, const QString &expected)
    {
        QString field;
        for (int tries = 0; tries < 3; ++tries) {
            const int counted = tally.attempts;
            field = attemptOnce(a, tally, expected);
            if (tally.attempts > counted)
                break;
        }
        return field;
    }

    QString attemptOnce(const Attempt &a, Tally &tally, const QString &expected)
    {
        const int requestsBefore = modelRequests();
        const qsizetype logBefore = engineLog().size();
        const qsizetype contexts = focusedContexts();
        EXPECT_TRUE(m_field->reopen());
        m_keys.focus(m_field->window());
        if (m_field->reopensWindow()) {
            EXPECT_TRUE(waitUntil([&] { return focusedContexts() > contexts; }, 20s))
                << a.caseName << ": the new window's focus never reached the program";
        }
        if (m_field->setByKeys()) {
            // As a user: everything selected and deleted, the earlier text
            // typed, then a caret key (to the end of the text: an editor's
            // End stops before trailing spaces).
            m_keys.tap("a", {QStringLiteral("Control_L")});
            m_keys.tap("BackSpace");
            m_keys.type(a.before);
            m_keys.tap("End", {QStringLiteral("Control_L")});
            m_keys.type(a.typed);
            m_keys.type(a.after);
            for (qsizetype i = 0; i < a.after.size(); ++i)
                m_keys.tap("Left");
            if (a.selection) {
                for (qsizetype i = 0; i < a.typed.size(); ++i)
                    m_keys.tap("Left", {QStringLiteral("Shift_L")});
            }
            // A browser may handle keys typed quickly out of order (its
            // module answers them one by one): an attempt whose typing did
            // not arrive as typed is not counted.
            const QString typedWhole =
                m_field->secret() ? QString(a.typed.size(), u'•') : a.before + a.typed + a.after;
            // A selection too, as the user sees it before pressing the
            // trigger (a browser may still be handling the last Shift+Left).
            const auto selectedAsTyped = [&](const FieldContents &shown) {
                return !a.selection
                       || (shown.selectionStart == a.before.size() && shown.selectionEnd == a.before.size() + a.typed.size());
            };
            if (!m_field->readsByKeys()
                && !waitUntil(
                    [&] {
                        const std::optional<FieldContents> shown = m_field->read();
                        return shown && shown->text == typedWhole && selectedAsTyped(*shown);
                    },
                    5s)) {
                std::cout << "  " << a.caseName << ": the typing did not arrive as typed, not counted\n";
                return QString();
            }
        } else {
            EXPECT_TRUE(m_field->set(a.before)) << a.caseName;
            // A caret key: the typing mirror starts here, as after a click.
            if (m_field->editable())
                m_keys.tap("End");
            typeInField(a.typed);
            // The keys reach the application through the X server, the
            // commands through its input: it has to show the typed text first.
            // An attempt whose typing did not arrive whole is not counted.
            if (m_field->editable()
                && !waitUntil(
                    [&] {
                        const std::optional<FieldContents> shown = m_field->read();
                        return shown && shown->text == a.before + a.typed;
                    },
                    20s)) {
                std::cout << "  " << a.caseName << ": the typing did not arrive whole, not counted\n";
                return QString();
            }
            if (!a.after.isEmpty()) {
                const std::optional<FieldContents> shown = m_field->read();
                EXPECT_TRUE(shown && m_field->set(shown->text + a.after)) << a.caseName;
            }
            if (a.selection) {
                // As a user selects, by keys from the end of the text: the
                // field may not report its selection, and the keys clear the
                // typing mirror as they would.
                for (qsizetype i = 0; i < a.after.size(); ++i)
                    m_keys.tap("Left");
                for (int i = a.selection->first; i < a.selection->second; ++i)
                    m_keys.tap("Left", {QStringLiteral("Shift_L")});
                EXPECT_TRUE(waitUntil(
                    [&] {
                        const std::optional<FieldContents> shown = m_field->read();
                        return shown && shown->selectionStart == a.selection->first
                               && shown->selectionEnd == a.selection->second;
                    },
                    20s))
                    << a.caseName;
            }
        }
        if (a.beforeTrigger)
            a.beforeTrigger();
        // Still a guess, for moments that nothing the test can read marks: a
        // terminal's caret, which the engine checks before it writes, follows
        // the last key a moment later, and a GTK 4 entry's selection reaches
        // the accessibility bus late enough for the engine's 50 ms read to
        // miss it. Without it both failed here (the write refused as the
        // caret moved; the whole field sent in place of the selection).
        pauseFor(a.settle);
        const qsizetype ended = endedActions();
        const qsizetype started = engineLog().count(QStringLiteral(" actionStarted "));
        if (a.serviceFails) {
            service.script({AIReply::error(500, "server_error", "scripted failure")});
        } else {
            AIReply reply = pinyinReply();
            const auto convert = reply.buildFor;
            reply.buildFor = [convert, delay = a.answerDelay](AIWireFormat format, const QString &asked) {
                ScriptedAnswer answer = convert(format, asked);
                answer.delay = delay;
                return answer;
            };
            service.script({reply});
        }

        if (a.trigger == Trigger::capsKey) {
            m_keys.capsKey();
        } else if (a.trigger == Trigger::altReturn) {
            m_keys.tap("Return", {QStringLiteral("Alt_L")});
        } else {
            const qsizetype menus = engineLog().count(QStringLiteral(" systemAnchor "));
            if (a.trigger == Trigger::menu)
                m_keys.tap("Return", {QStringLiteral("Alt_L"), QStringLiteral("Shift_L")});
            else
                m_keys.capsKey({QStringLiteral("Alt_L")});
            // As a user, once the menu shows at the caret.
            EXPECT_TRUE(waitUntil([&] { return engineLog().count(QStringLiteral(" systemAnchor ")) > menus; }, 20s))
                << a.caseName << ": no menu";
            m_keys.tap(a.menuItem);
        }
        if (a.consentAnswer) {
            // The alert takes the focus; answered at once, the window manager
            // gives the field its focus back at once too. The field's
            // focus-out may reach the engine only after the answer, and a Qt
            // window tells none at all when its focus comes back so soon.
            EXPECT_TRUE(waitUntil([&] { return m_keys.focusedWindow() != m_field->window(); }, 20s))
                << a.caseName << ": no consent alert took the focus";
            m_keys.tap(a.consentAnswer);
            m_keys.focus(m_field->window());
        }
        if (!a.typedMeanwhile.isEmpty()) {
            waitUntil([&] { return modelRequests() > requestsBefore; }, 20s);
            typeInField(a.typedMeanwhile);
        }
        // The request, its answer, the write and its read-back, and a
        // caret-delete job's keys and their quiet period: the action's end.
        // The field shows what was written by then, once the application
        // has taken it in.
        if (m_field->secret()) {
            // The application of a password field may keep its keys from the
            // input method altogether (Chromium): the trigger has gone round
            // once a key typed after it shows, and only an action it started
            // has an end to wait for.
            typeInField(kTypedAfterSecret);
            EXPECT_TRUE(waitUntil(
                [&] {
                    const std::optional<FieldContents> shown = m_field->read();
                    return shown && shown->text.size() == a.typed.size() + kTypedAfterSecret.size();
                },
                20s))
                << a.caseName << ": the key after the trigger never showed";
            if (engineLog().count(QStringLiteral(" actionStarted ")) > started) {
                EXPECT_TRUE(waitUntil([&] { return endedActions() > ended; }, a.answerDelay + 20s))
                    << a.caseName << ": the action never ended";
            }
        } else {
            EXPECT_TRUE(waitUntil([&] { return endedActions() > ended; }, a.answerDelay + 20s))
                << a.caseName << ": the action never ended";
        }
        // A selection the field does not report is asked of the accessibility
        // bus, whose answer the action awaits 50 ms at most, then goes on
        // with the field whole: where the bus showed it later, the attempt is
        // not counted either.
        const QString logged = engineLog().mid(logBefore);
        if (a.selection && logged.contains(QStringLiteral(" unreportedSelection result=shown "))
            && !logged.contains(QStringLiteral(" captureSource=unreportedSelection "))) {
            std::cout << "  " << a.caseName << ": the accessibility bus answered too late, not counted\n";
            return QString();
        }
        if (m_field->editable() && !expected.isEmpty())
            waitUntil([&] { return m_field->read() && m_field->read()->text == expected; }, 20s);
        if (!m_field->editable())
            m_keys.tap("Return");
        const std::optional<FieldContents> shown = m_field->read();
        const QString field = shown ? shown->text : QStringLiteral("<unreadable>");

        const QString left = m_field->secret() ? QString(a.typed.size() + kTypedAfterSecret.size(), u'•')
                                               : a.before + a.typed + a.typedMeanwhile + a.after;
        ++tally.attempts;
        tally.requests += modelRequests() - requestsBefore;
        if (field == expected)
            ++tally.exact;
        else if (field == left)
            ++tally.left;
        else if (field.count(kConverted) > 1 || (field.contains(kConverted) && field.contains(kTyped))
                 || field.count(kTyped) > left.count(kTyped))
            ++tally.doubled;
        else
            ++tally.lost;
        if (field != expected)
            std::cout << "  " << a.caseName << ": field \"" << field.toStdString() << "\", expected \""
                      << expected.toStdString() << "\"\n";
        return field;
    }

    void report(const char *caseName, const Tally &t)
    {
        const std::string name = m_field->name().toStdString() + (accessibilityOn() ? " (accessibility on)" : "");
        std::cout << "| " << name << " | " << caseName << " | " << t.attempts << " | "
                  << t.exact << " | " << t.left << " | " << t.doubled << " | " << t.lost << " | "
                  << (t.attempts ? double(t.requests) / t.attempts : 0.0) << " |\n";
        EXPECT_EQ(t.doubled, 0) << caseName;
        EXPECT_EQ(t.lost, 0) << caseName;
    }

    // `abc ni hao xyz` with the typed words selected.
    static Attempt selectedAttempt()
    {
        Attempt selected{"selection", Trigger::capsKey, QStringLiteral("abc "), kTyped, QStringLiteral(" xyz")};
        selected.selection = std::pair{4, 10};
        return selected;
    }
    void reportRequest(const char *caseName, const Tally &t) const
    {
        std::cout << "  " << caseName << ": "
                  << (t.requests ? "the request carried \"" + lastTarget().toStdString() + '"' : std::string("no request"))
                  << '\n';
    }
    // The desktop's accessibility switched on (tests/run-on-desktop.sh).
    static bool accessibilityOn() { return qgetenv("QUILL_DESKTOP_ACCESSIBILITY") == "1"; }

    // The consent taken back, as the settings application does.
    void revokeConsent() { AIDataConsent::revoke(m_program.settings()); }

    LoopbackAIService service{LoopbackHttpServer::Scheme::http};
    LoopbackAnalyticsCollector m_collector;
    std::unique_ptr<DesktopField> m_field;
    XKeyboard m_keys;
    // Set by a fixture's constructor, before SetUp.
    bool m_windowsOnDisplay = false;
    bool m_selectedInField = false;
    bool m_gnomeDesktop = true;

private:
    InstalledInputMethod m_program{QStringLiteral(QUILL_INPUT_METHOD_PROGRAM),
                                   QStringLiteral(QUILL_IBUS_COMPONENT_NAME)};
    std::unique_ptr<IbusTestClient> m_selector;
    QProcess m_xim;
    StandInGnomeShell m_gnome;
};

// Attempts per press case: a few on CI, more where scripts/acceptance asks.
int attemptsOf(int few)
{
    const int asked = qEnvironmentVariableIntValue("QUILL_ACCEPTANCE_ATTEMPTS");
    return asked > 0 ? asked : few;
}

TEST_P(DesktopConversionTest, TypedTextConvertsOnTheFirstPressAndNothingIsEverLostOrDoubled)
{
    if (m_field->secret()) {
        // Nothing of a password field is sent, or changed.
        Tally secret;
        attempt({"password field", Trigger::capsKey}, secret, QString());
        report("password field, Caps Lock", secret);
        EXPECT_EQ(secret.left, 1);
        EXPECT_EQ(secret.requests, 0);
        return;
    }
    // A fresh profile: no learned record for the application yet.
    Tally caps;
    for (int i = 0; i < attemptsOf(3); ++i)
        attempt({"Caps Lock", Trigger::capsKey}, caps, kConverted);
    report("Caps Lock, fresh profile", caps);
    EXPECT_EQ(caps.exact, caps.attempts);
    EXPECT_EQ(caps.requests, caps.attempts) << "one request per press";

    Tally alt;
    for (int i = 0; i < attemptsOf(2); ++i) {
        attempt({"Alt+Return", Trigger::altReturn}, alt, kConverted);
        // The chord is no Alt tap to the window's menu bar either.
        EXPECT_NE(m_field->menuOpen(), std::optional<bool>(true)) << "Alt+Return opened the menu bar";
    }
    report("Alt+Return", alt);
    EXPECT_EQ(alt.exact, alt.attempts);

    if (m_field->editable()) {
        // Earlier text before the typed paragraph stays as it is.
        const QString earlier = m_field->multiline() ? QStringLiteral("Hello.\n") : QStringLiteral("Hello ");
        Tally paragraph;
        attempt({"after earlier text", Trigger::capsKey, earlier}, paragraph, earlier + kConverted);
        report("paragraph after earlier text", paragraph);
        EXPECT_EQ(paragraph.exact, 1);

        // Only a selection is sent and replaced, where the engine can tell it.
        Tally selection;
        attempt(selectedAttempt(), selection, QStringLiteral("abc 你好 xyz"));
        report("selection", selection);
        // Elsewhere the field is converted whole (and rightly written whole),
        // or not at all where it reports no text.
        reportRequest("selection", selection);
        if (m_field->selectionConvertsAlone()) {
            EXPECT_EQ(selection.exact, 1);
            EXPECT_EQ(selection.requests, 1);
            EXPECT_EQ(lastTarget(), kTyped) << "the request carries the selection alone";
        }
    }

    // A service that fails, and one that answers late while the user typed
    // on: the source stays as it is.
    Tally failing;
    Attempt fails{"service fails", Trigger::capsKey};
    fails.serviceFails = true;
    attempt(fails, failing, QString());
    report("service fails", failing);
    EXPECT_EQ(failing.left, 1);

    Tally late;
    Attempt lateAnswer{"late answer, typed on", Trigger::capsKey};
    lateAnswer.answerDelay = 1500ms;
    lateAnswer.typedMeanwhile = QStringLiteral(" ma");
    attempt(lateAnswer, late, QString());
    report("late answer, typed on", late);
    EXPECT_EQ(late.left, 1);

    // Firefox reports its text again in a fresh window: there its selection
    // is read over the accessibility bus, which it joins only while
    // accessibility is on (else the field goes whole).
    if (m_field->editable() && m_field->openAfresh()) {
        Tally fresh;
        attempt(selectedAttempt(), fresh, QStringLiteral("abc 你好 xyz"));
        report("selection, fresh window", fresh);
        reportRequest("selection, fresh window", fresh);
        EXPECT_EQ(fresh.requests, 1);
        if (accessibilityOn()) {
            EXPECT_EQ(lastTarget(), kTyped) << "the request carries the selection alone";
        }
    }
}

std::string kindName(Kind kind)
{
    switch (kind) {
    case Kind::gtk3Entry: return "Gtk3Entry";
    case Kind::gtk3EntryWithoutBridge: return "Gtk3EntryWithoutBridge";
    case Kind::gtk3TextView: return "Gtk3TextView";
    case Kind::gtk4Entry: return "Gtk4Entry";
    case Kind::qtLineEdit: return "QtLineEdit";
    case Kind::qtTextEdit: return "QtTextEdit";
    case Kind::xterm: return "Xterm";
    case Kind::firefoxInput: return "FirefoxInput";
    case Kind::firefoxTextarea: return "FirefoxTextarea";
    case Kind::firefoxPassword: return "FirefoxPassword";
    case Kind::chromiumInput: return "ChromiumInput";
    case Kind::chromiumTextarea: return "ChromiumTextarea";
    case Kind::chromiumPassword: return "ChromiumPassword";
    case Kind::gedit: return "Gedit";
    }
    return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Applications, DesktopConversionTest,
                         ::testing::Values(Kind::gtk3Entry, Kind::gtk3TextView, Kind::gtk4Entry, Kind::qtLineEdit,
                                           Kind::qtTextEdit, Kind::xterm),
                         [](const ::testing::TestParamInfo<Kind> &info) { return kindName(info.param); });

// Firefox ESR and Chromium, run by scripts/acceptance only (not on CI).
INSTANTIATE_TEST_SUITE_P(Browsers, DesktopConversionTest,
                         ::testing::Values(Kind::firefoxInput, Kind::firefoxTextarea, Kind::firefoxPassword,
                                           Kind::chromiumInput, Kind::chromiumTextarea, Kind::chromiumPassword),
                         [](const ::testing::TestParamInfo<Kind> &info) { return kindName(info.param); });

// Keys and clicks between the typing and the trigger that leave the text as
// it was, or move the caret, or take the focus away and bring it back: the
// trigger still converts the text at the caret, and sends nothing that is
// not in the field.
class KeysBeforeTheTriggerTest : public DesktopConversionTest {
protected:
    bool lineEdit() const { return GetParam() == Kind::qtLineEdit; }
    bool qt() const { return GetParam() == Kind::qtLineEdit || GetParam() == Kind::qtTextEdit; }
    bool chromium() const { return GetParam() == Kind::chromiumInput; }
    bool firefox() const { return GetParam() == Kind::firefoxInput; }
    // The widget Tab takes the focus to from the field.
    QString nextByTab() const
    {
        return qt() ? QStringLiteral("secret") : chromium() || firefox() ? QStringLiteral("textarea") : QStringLiteral("button");
    }

    // Whether the text at the caret can be told and written once keys have
    // left the typing behind (a caret key, a focus change, a chord): where
    // the field reports its text, or shows it over the accessibility bus and
    // takes a deletion around its caret. Chromium reports no text and drops
    // such deletions: there the conversion is refused before any request,
    // with or without accessibility. Firefox stops reporting its text once
    // we wrote around its caret in its window; after that only the
    // accessibility bus tells, where it is on.
    bool caretTextConverts() const
    {
        if (chromium())
            return false;
        if (firefox())
            return accessibilityOn() || !m_wroteAroundCaret;
        return true;
    }
    // Whether a selection made by keys is told: the field reports it, or
    // the accessibility bus shows it (Chromium's only where it is on), or
    // the X selection does (Firefox's, which goes on reporting its text
    // after a selection replaced).
    bool selectionConverts() const { return !chromium() || accessibilityOn(); }
    // Runs one attempt that converts to `converted` where `converts`, and
    // else leaves the typed text as it is (counted as left, not exact);
    // `converting` counts the attempts expected to convert. The field it
    // ended with; nothing where the attempt was not counted.
    QString attemptExpecting(const Attempt &a, Tally &tally, bool converts, const QString &converted, int &converting)
    {
        const int counted = tally.attempts;
        const int exact = tally.exact;
        // The typed text expected back is there at once: no wait for a write.
        const QString field = attempt(a, tally, converts ? converted : kTyped);
        if (tally.attempts == counted)
            return QString();
        converting += converts;
        if (!converts && tally.exact > exact) {
            --tally.exact;
            ++tally.left;
        }
        return field;
    }

    // A write of ours replaced text around the caret in this window.
    bool m_wroteAroundCaret = false;

    // Waits until the window's focus is on `widget` ("field" for the field).
    void awaitFocus(const QString &widget)
    {
        EXPECT_TRUE(waitUntil([&] { return m_field->focusedWidget() == widget; }, 20s)) << "focus never on " << widget.toStdString();
    }
    // A click past the field's text, as a user puts the caret back at its
    // end: awaited until the field has the focus and the caret is there.
    void clickPastText()
    {
        const std::optional<QPoint> point = m_field->pointPastText();
        ASSERT_TRUE(point) << "the application did not tell where its field is";
        m_keys.click(*point);
        awaitFocus(QStringLiteral("field"));
        EXPECT_TRUE(waitUntil(
            [&] {
                const std::optional<FieldContents> shown = m_field->read();
                return shown && shown->selectionStart == shown->text.size() && shown->selectionEnd == shown->text.size();
            },
            20s));
    }
};

TEST_P(KeysBeforeTheTriggerTest, TheTextAtTheCaretConvertsAndNothingElseIsSent)
{
    struct Case {
        const char *name;
        std::function<void()> keys;
        std::chrono::milliseconds settle{150};
        bool applies = true;
        // Where the field's report may come before it applied the keys and
        // nothing else can tell (a GTK entry off the accessibility bus does
        // not answer a question then): an attempt may leave the text as it
        // was, nothing sent, but never writes anything else.
        bool mayBeLeft = false;
    };
    const QStringList control{QStringLiteral("Control_L")};
    const QStringList alt{QStringLiteral("Alt_L")};
    const Case cases[] = {
        {"End with the caret at the end", [&] { m_keys.tap("End"); }},
        {"Right with the caret at the end", [&] { m_keys.tap("Right"); }},
        {"Ctrl+C", [&] { m_keys.tap("c", control); }},
        // The whole text selected (a GTK entry off the accessibility bus
        // tells it through the primary selection); a browser's selection has
        // rows of its own.
        {"Ctrl+A", [&] { m_keys.tap("a", control); }, 150ms, !m_field->setByKeys()},
        // Qt: the "Go" button's mnemonic, which takes no focus; GTK: a chord
        // nothing is bound to.
        {"an Alt chord that inserts nothing", [&] { m_keys.tap(qt() ? "g" : "x", alt); }},
        {"Left three times, the trigger right after",
         [&] {
             for (int i = 0; i < 3; ++i)
                 m_keys.tap("Left", {}, 8ms);
         },
         0ms, true, GetParam() == Kind::gtk3EntryWithoutBridge},
        // GTK selects an entry's text as the keyboard brings the focus back.
        {"Tab away, Shift+Tab back, End",
         [&] {
             m_keys.tap("Tab");
             awaitFocus(nextByTab());
             m_keys.tap("Tab", {QStringLiteral("Shift_L")});
             awaitFocus(QStringLiteral("field"));
             m_keys.tap("End");
         },
         150ms, GetParam() != Kind::qtTextEdit},
        {"Ctrl+L to a button, a click back at the end",
         [&] {
             m_keys.tap("l", control);
             awaitFocus(QStringLiteral("next"));
             clickPastText();
         },
         150ms, qt()},
        {"Return moves the focus on, a click back",
         [&] {
             m_keys.tap("Return");
             awaitFocus(QStringLiteral("next"));
             clickPastText();
         },
         150ms, lineEdit()},
    };
    for (const Case &c : cases) {
        if (!c.applies)
            continue;
        Tally tally;
        int converting = 0;
        for (int i = 0; i < attemptsOf(2); ++i) {
            Attempt a{c.name, i % 2 ? Trigger::altReturn : Trigger::capsKey};
            a.beforeTrigger = c.keys;
            a.settle = c.settle;
            const QString field = attemptExpecting(a, tally, caretTextConverts(), kConverted, converting);
            m_wroteAroundCaret = m_wroteAroundCaret || (!field.isEmpty() && field != kTyped);
        }
        report(c.name, tally);
        reportRequest(c.name, tally);
        if (c.mayBeLeft && converting > 0) {
            EXPECT_GT(tally.exact, 0) << c.name;
            EXPECT_EQ(tally.exact + tally.left, tally.attempts) << c.name << ": converted or left, nothing else";
            EXPECT_EQ(tally.requests, tally.exact) << c.name << ": one request per press that converts";
        } else {
            EXPECT_EQ(tally.exact, converting) << c.name;
            // Where the field cannot be told or written: refused, nothing sent.
            EXPECT_EQ(tally.left, tally.attempts - converting) << c.name;
            EXPECT_EQ(tally.requests, converting) << c.name << ": one request per press that converts";
        }
        if (tally.requests > 0) {
            EXPECT_EQ(lastTarget(), kTyped) << c.name << ": the request carries the field's text alone";
        }
    }
}

// The end of the typed text selected by keys, as a user selects it: only
// that goes, and only that is replaced.
TEST_P(KeysBeforeTheTriggerTest, OnlyTheSelectedEndIsConverted)
{
    const QStringList shift{QStringLiteral("Shift_L")};
    for (const auto &[characters, expected] : {std::pair{1, QStringLiteral("ni ha哦")}, std::pair{3, QStringLiteral("ni 好")}}) {
        const std::string name = "Shift+Left " + std::to_string(characters) + (characters > 1 ? " times" : " time");
        Tally tally;
        int converting = 0;
        for (int i = 0; i < attemptsOf(2); ++i) {
            Attempt a{name.c_str(), i % 2 ? Trigger::altReturn : Trigger::capsKey};
            a.beforeTrigger = [&, characters = characters] {
                for (int key = 0; key < characters; ++key)
                    m_keys.tap("Left", shift);
            };
            attemptExpecting(a, tally, selectionConverts(), expected, converting);
        }
        report(name.c_str(), tally);
        reportRequest(name.c_str(), tally);
        EXPECT_EQ(tally.exact, converting) << name;
        EXPECT_EQ(tally.left, tally.attempts - converting) << name;
        EXPECT_LE(tally.requests, converting) << name << ": nothing sent where the selection cannot be told";
        // A syllable alone may be a language pack's own exact match, which
        // sends nothing.
        if (tally.requests > 0) {
            EXPECT_EQ(lastTarget(), kTyped.right(characters)) << name << ": the request carries the selection alone";
        }
    }
}

// The application replaces the field's text itself, with no key (the same
// length, another, or nothing), and the user types one more letter and
// presses the trigger right after it, while the application is busy: no
// request carries text the field no
// longer holds (the letter, or the field's whole text with it, may go), and
// the field ends with the application's text and the letter, converted or
// as typed.
TEST_P(KeysBeforeTheTriggerTest, TextTheApplicationReplacedIsNeverSent)
{
    if (m_field->setByKeys())
        GTEST_SKIP() << "a web page's text is changed by keys alone here";
    for (const QString &replaced : {QStringLiteral("ab cd"), QStringLiteral("abc"), QString()}) {
        const std::string name = "replaced by \"" + replaced.toStdString() + "\"";
        int sentElse = 0;
        int fieldsElse = 0;
        for (int i = 0; i < attemptsOf(2); ++i) {
            EXPECT_TRUE(m_field->reopen());
            m_keys.focus(m_field->window());
            ASSERT_TRUE(m_field->set(QString())) << name;
            m_keys.tap("End");
            typeInField(QStringLiteral("ni ha"));
            ASSERT_TRUE(waitUntil([&] {
                const std::optional<FieldContents> shown = m_field->read();
                return shown && shown->text == u"ni ha";
            }, 20s)) << name;
            const QString reports = QStringLiteral(" surroundingTextReported cursor=%1 anchor=%1 length=%1")
                                        .arg(replaced.size());
            const qsizetype reported = engineLog().count(reports);
            ASSERT_TRUE(m_field->set(replaced)) << name;
            // Qt reports the change by itself; GTK only with its next key.
            if (qt()) {
                EXPECT_TRUE(waitUntil([&] { return engineLog().count(reports) > reported; }, 20s))
                    << name << ": the change never reached the program";
            }
            service.script({pinyinReply()});
            const int requests = modelRequests();
            const qsizetype ended = endedActions();
            // Busy a moment (as under load): the letter and the trigger reach
            // the field together, the trigger before the field reports the
            // letter.
            ASSERT_TRUE(m_field->busyFor(300ms)) << name;
            m_keys.tap("o", {}, 8ms);
            if (i % 2)
                m_keys.tap("Return", {QStringLiteral("Alt_L")});
            else
                m_keys.capsKey();
            EXPECT_TRUE(waitUntil([&] { return endedActions() > ended; }, 20s)) << name << ": the action never ended";
            // The letter alone, or the field's whole text with it.
            if (modelRequests() > requests && lastTarget() != u"o" && lastTarget() != replaced + u'o')
                ++sentElse;
            const std::optional<FieldContents> shown = m_field->read();
            if (!shown || (shown->text != replaced + u'o' && shown->text != replaced + QStringLiteral("哦")))
                ++fieldsElse;
        }
        EXPECT_EQ(sentElse, 0) << name << ": requests carrying text the field no longer held";
        EXPECT_EQ(fieldsElse, 0) << name << ": fields left other than the application's text and the letter";
    }
}

// A paste by Shift+Insert (a key the input method cannot name) and the
// trigger 8 ms after it: the pasted text is the field's. The request carries
// the field with it, and the field ends converted whole, or nothing is sent
// and the field stays as pasted; never a request without the paste, nor a
// write that deletes it.
TEST_P(KeysBeforeTheTriggerTest, APasteRightBeforeTheTriggerIsPartOfTheField)
{
    const QString paste = QStringLiteral(" ma");
    if (m_field->setByKeys() || !m_field->setClipboard(paste))
        GTEST_SKIP() << "the application's clipboard is set by keys alone here";
    const QString pasted = kTyped + paste;
    const QString converted = kConverted + paste;
    int conversions = 0;
    QStringList wrong;
    for (int i = 0; i < attemptsOf(2); ++i) {
        EXPECT_TRUE(m_field->reopen());
        m_keys.focus(m_field->window());
        ASSERT_TRUE(m_field->set(QString()));
        m_keys.tap("End");
        typeInField(kTyped);
        ASSERT_TRUE(waitUntil([&] {
            const std::optional<FieldContents> shown = m_field->read();
            return shown && shown->text == kTyped;
        }, 20s));
        ASSERT_TRUE(m_field->setClipboard(paste));
        service.script({pinyinReply()});
        const int requests = modelRequests();
        const qsizetype ended = endedActions();
        m_keys.tap("Insert", {QStringLiteral("Shift_L")}, 8ms);
        if (i % 2)
            m_keys.tap("Return", {QStringLiteral("Alt_L")});
        else
            m_keys.capsKey();
        EXPECT_TRUE(waitUntil([&] { return endedActions() > ended; }, 20s)) << "the action never ended";
        const bool sent = modelRequests() > requests;
        const std::optional<FieldContents> shown = m_field->read();
        const QString field = shown ? shown->text : QStringLiteral("<unread>");
        if (sent && lastTarget() == pasted && field == converted)
            ++conversions;
        else if (sent || field != pasted)
            wrong.append((sent ? QStringLiteral("sent \"") + lastTarget() + QStringLiteral("\", ") : QString())
                         + QStringLiteral("field \"") + field + u'"');
    }
    std::cout << "  paste then trigger: " << conversions << " converted, " << wrong.size() << " wrong\n";
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QStringLiteral("; ")).toStdString();
    EXPECT_GT(conversions, 0) << "a paste the field shows converts";
}

INSTANTIATE_TEST_SUITE_P(Applications, KeysBeforeTheTriggerTest,
                         ::testing::Values(Kind::gtk3Entry, Kind::gtk3EntryWithoutBridge, Kind::qtLineEdit,
                                           Kind::qtTextEdit),
                         [](const ::testing::TestParamInfo<Kind> &info) { return kindName(info.param); });
// A page's input in Firefox ESR and Chromium, set by keys as a user does;
// run by scripts/acceptance only.
INSTANTIATE_TEST_SUITE_P(Browsers, KeysBeforeTheTriggerTest, ::testing::Values(Kind::firefoxInput, Kind::chromiumInput),
                         [](const ::testing::TestParamInfo<Kind> &info) { return kindName(info.param); });

// Consent not given yet: the trigger opens the consent alert, a window of
// the program's own on the display, which takes the focus.
class ConsentAskedTest : public DesktopConversionTest {
protected:
    ConsentAskedTest() { m_windowsOnDisplay = true; }
};

TEST_P(ConsentAskedTest, AllowAndContinueConvertsWhatWasTypedAndNotNowSendsNothing)
{
    Tally allowed;
    for (int i = 0; i < attemptsOf(2); ++i) {
        revokeConsent();
        Attempt allow{"Allow and Continue", Trigger::capsKey};
        allow.consentAnswer = "Return";
        attempt(allow, allowed, kConverted);
    }
    report("Allow and Continue", allowed);
    EXPECT_EQ(allowed.exact, allowed.attempts);

    revokeConsent();
    Tally declined;
    Attempt notNow{"Not Now", Trigger::capsKey};
    notNow.consentAnswer = "Escape";
    attempt(notNow, declined, QString());
    report("Not Now", declined);
    EXPECT_EQ(declined.left, 1);
    EXPECT_EQ(declined.requests, 0) << "nothing is sent without consent";
}

INSTANTIATE_TEST_SUITE_P(Applications, ConsentAskedTest, ::testing::Values(Kind::gtk3Entry, Kind::qtLineEdit),
                         [](const ::testing::TestParamInfo<Kind> &info) { return kindName(info.param); });

// The input source selected while the field has the focus: the program's
// first engine hears of the field's input context without its name, so it
// cannot tell the field's toolkit until the next focus change (a Qt field,
// whose IBus module crashes on a forwarded key, may be one).
class SelectedInTheFieldTest : public DesktopConversionTest {
protected:
    SelectedInTheFieldTest() { m_selectedInField = true; }
};

TEST_P(SelectedInTheFieldTest, AltReturnConvertsAtOnce)
{
    Tally alt;
    for (int i = 0; i < attemptsOf(2); ++i)
        attempt({"Alt+Return", Trigger::altReturn}, alt, kConverted);
    report("Alt+Return, selected in the field", alt);
    EXPECT_EQ(alt.exact, alt.attempts);
}

INSTANTIATE_TEST_SUITE_P(Applications, SelectedInTheFieldTest, ::testing::Values(Kind::qtLineEdit),
                         [](const ::testing::TestParamInfo<Kind> &info) { return kindName(info.param); });

// Polish and explain from the action menu (Alt+Shift+Return or Alt+Caps
// Lock in turn, then the entry's digit): polish writes its answer in place
// of the sentence, explain shows its answer in a panel and leaves the field
// as it is.
using ActionMenuTest = DesktopConversionTest;

TEST_P(ActionMenuTest, PolishAndExplainFromTheMenu)
{
    Tally polished;
    for (int i = 0; i < attemptsOf(2); ++i) {
        Attempt polish{"polish", i % 2 ? Trigger::menuByCapsKey : Trigger::menu};
        polish.menuItem = "2";
        attempt(polish, polished, kConverted);
        EXPECT_NE(m_field->menuOpen(), std::optional<bool>(true)) << "the menu's chord opened the menu bar";
    }
    report("polish from the menu", polished);
    EXPECT_EQ(polished.exact, polished.attempts);

    Tally explained;
    for (int i = 0; i < attemptsOf(2); ++i) {
        const qsizetype shown = engineLog().count(QStringLiteral("explanationPanel status=shown"));
        Attempt explain{"explain", i % 2 ? Trigger::menuByCapsKey : Trigger::menu};
        explain.menuItem = "3";
        attempt(explain, explained, kTyped);
        EXPECT_NE(m_field->menuOpen(), std::optional<bool>(true)) << "the menu's chord opened the menu bar";
        EXPECT_TRUE(waitUntil([&] { return engineLog().count(QStringLiteral("explanationPanel status=shown")) > shown; }, 20s))
            << "no explanation shown";
        m_keys.tap("Escape");
    }
    report("explain from the menu", explained);
    EXPECT_EQ(explained.exact, explained.attempts) << "the field as it was";
    EXPECT_EQ(explained.requests, explained.attempts);
}

INSTANTIATE_TEST_SUITE_P(Applications, ActionMenuTest, ::testing::Values(Kind::gtk3Entry, Kind::xterm),
                         [](const ::testing::TestParamInfo<Kind> &info) { return kindName(info.param); });
INSTANTIATE_TEST_SUITE_P(Browsers, ActionMenuTest, ::testing::Values(Kind::chromiumInput, Kind::firefoxInput),
                         [](const ::testing::TestParamInfo<Kind> &info) { return kindName(info.param); });

// A desktop that applies no GNOME keyboard options (the X server alone, as
// under openbox, Xfce or MATE): the program writes its option where nothing
// applies it, and the Caps key stays Caps Lock.
class WithoutGnomeTest : public DesktopConversionTest {
protected:
    WithoutGnomeTest() { m_gnomeDesktop = false; }

    // Types the source, presses the Caps key and types on: what the field
    // shows, with the latch left as the key set it.
    QString capsKeyThenTyping()
    {
        EXPECT_TRUE(m_field->set(QString()));
        m_keys.tap("End");
        m_keys.type(kTyped);
        EXPECT_TRUE(waitUntil([&] { return m_field->read() && m_field->read()->text == kTyped; }, 20s));
        const auto logged = [this](const char *event) { return engineLog().count(QLatin1String(event)); };
        const qsizetype tracked = logged(" committedTypingTracked ");
        const qsizetype started = logged(" actionStarted ");
        m_keys.capsKey();
        m_keys.type(QStringLiteral("ef"));
        // The program has taken the keys after the Caps key: an action that
        // key started would be in its log before them.
        EXPECT_TRUE(waitUntil([&] { return logged(" committedTypingTracked ") >= tracked + 2; }, 20s))
            << "the keys never reached the program";
        EXPECT_EQ(logged(" actionStarted "), started) << "the Caps key started an action";
        waitUntil([&] { return m_field->read() && m_field->read()->text.size() > kTyped.size() + 1; }, 20s);
        const std::optional<FieldContents> shown = m_field->read();
        return shown ? shown->text : QStringLiteral("<unreadable>");
    }
};

TEST_P(WithoutGnomeTest, CapsLockLocksCapitalsAndSendsNothingWhileAltReturnConverts)
{
    // First while the program may still wait for the keymap to follow its
    // option, then once it has taken the option out again.
    for (const char *phase : {"at once", "after the program gave up"}) {
        SCOPED_TRACE(phase);
        const int requests = modelRequests();
        EXPECT_EQ(capsKeyThenTyping(), kTyped + QStringLiteral("EF"));
        EXPECT_TRUE(m_keys.capsLocked()) << "the key locks capitals";
        EXPECT_EQ(modelRequests(), requests) << "and sends nothing";
        m_keys.capsKey();
        EXPECT_FALSE(m_keys.capsLocked()) << "and unlocks them again";
        EXPECT_TRUE(waitUntil([&] { return engineLog().contains(QStringLiteral("mappingInstall status=notApplied")); }, 20s))
            << "the program's option stays where nothing applies it";
    }
    EXPECT_FALSE(engineLog().contains(QStringLiteral("triggerArming status=armed key=capsLock")));

    Tally alt;
    for (int i = 0; i < attemptsOf(2); ++i)
        attempt({"Alt+Return", Trigger::altReturn}, alt, kConverted);
    report("Alt+Return, desktop without GNOME", alt);
    EXPECT_EQ(alt.exact, alt.attempts);
}

INSTANTIATE_TEST_SUITE_P(Applications, WithoutGnomeTest, ::testing::Values(Kind::gtk3Entry, Kind::qtLineEdit),
                         [](const ::testing::TestParamInfo<Kind> &info) { return kindName(info.param); });

// gedit, a GTK 3 editor from Debian, also by scripts/acceptance only.
INSTANTIATE_TEST_SUITE_P(Editors, DesktopConversionTest, ::testing::Values(Kind::gedit),
                         [](const ::testing::TestParamInfo<Kind> &info) { return kindName(info.param); });

} // namespace
} // namespace quill::test
