// The write side against a private ibus-daemon: our engine in this process,
// libibus clients playing the applications, the replacement engine behind a
// controller that does what the real one does with resets and typing.

#include "tests/platform/ime/ibus/InProcessIbus.h"

#include "inputmethod/capture/TextCapture.h"
#include "inputmethod/replacement/ReplacementEngine.h"
#include "tests/support/log/CapturingLogSink.h"
#include "tests/support/prefs/FakePreferenceSuites.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace quill::test {
namespace {

class Badges final : public ReplacementObserver {
public:
    void showActionStatus(quint8 status, std::optional<TextRange>) override { statuses.append(status); }
    void orderLockBadgeOut() override { }
    QList<quint8> statuses;
};

// What the controller does for the write side: a reset that is not the echo
// of our own keys is a click, typed keys feed the mirror, our keys and the
// BackSpaces of a running job pass untouched.
class WriteBackController final : public InputController {
public:
    WriteBackController(TextClient &client, HostPolicyStore &policies, ManualClock &clock)
        : m_client(client), m_policies(policies), m_engine({client, m_state, policies, clock, clock, badges})
    { }
    void activate() override { m_engine.noteHostInterruption(); }
    void deactivate() override
    {
        m_engine.noteHostInterruption();
        m_engine.cancelPendingTypedReplacement(QStringLiteral("serverDeactivated"));
        m_state.focusLost();
    }
    bool handleEvent(const InputEvent &event) override
    {
        if (event.kind == InputEventKind::pointerDown) {
            if (!m_engine.absorbsHostReset()) {
                m_engine.noteHostInterruption();
                m_state.typing.reset(QStringLiteral("pointer input"));
            }
            return false;
        }
        if (event.isSynthetic
            || (m_engine.pendingTypedBufferReplacement() && event.keyCode == VirtualKey::deleteBackward))
            return false;
        m_state.typing.track(event, false);
        return false;
    }

    // Captures for a convert action and writes `result` back.
    bool convert(const QString &result)
    {
        const std::optional<CapturedText> captured =
            TextCapture(m_client, m_state, m_policies).captureText(TextAction::convert);
        return captured && write(*captured, result);
    }
    bool write(const CapturedText &captured, const QString &result)
    {
        outcome.reset();
        finished.reset();
        ReplacementRequest request;
        request.captured = captured;
        request.result = result;
        request.interruptionsAtCapture = m_engine.hostInterruptions();
        request.caretAtCapture = m_client.caretRectangle();
        request.caretReplacementFinished = [this](const QString &outcome) { finished = outcome; };
        m_engine.applyReplacement(request).then([this](ReplacementOutcome value) { outcome = value; });
        return true;
    }
    bool done() const
    {
        return outcome && (*outcome != ReplacementOutcome::pending || finished)
            && !m_engine.pendingTypedBufferReplacement();
    }

    Badges badges;
    std::optional<ReplacementOutcome> outcome;
    std::optional<QString> finished;

private:
    TextClient &m_client;
    HostPolicyStore &m_policies;
    InputContextState m_state;
    ReplacementEngine m_engine;
};

class ReplacementOverIbusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InProcessIbus::instance().setControllerFactory([this](TextClient &client) -> std::unique_ptr<InputController> {
            auto controller =
                std::make_unique<WriteBackController>(client, policies, InProcessIbus::instance().clock());
            m_controllers[client.identity().value] = controller.get();
            return controller;
        });
    }
    void TearDown() override { InProcessIbus::instance().setControllerFactory({}); }

    struct Application {
        InProcessIbus::Application ibus;
        WriteBackController *controller = nullptr;
        IbusTestClient &field() { return *ibus.context; }
    };
    Application open(const QString &clientName)
    {
        Application application{InProcessIbus::instance().openApplication(clientName)};
        EXPECT_TRUE(application.ibus.client) << "the engine never took the input context";
        if (application.ibus.client)
            application.controller = m_controllers.value(application.ibus.client->identity().value);
        return application;
    }
    // The applications' traffic and virtual time together: each turn handles
    // what has arrived (waiting a moment for it), then moves virtual time on
    // by a millisecond. A slow turn on a busy machine costs no virtual time,
    // so the engine's timers never run ahead of the answers they wait for.
    bool runUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = 3s)
    {
        ManualClock &clock = InProcessIbus::instance().clock();
        const guint ticker = g_timeout_add(
            1, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
        bool held = done();
        for (auto spent = 0ms; !held && spent < limit; spent += 1ms) {
            g_main_context_iteration(nullptr, TRUE);
            while (g_main_context_iteration(nullptr, FALSE)) { }
            clock.advance(1ms);
            held = done();
        }
        g_source_remove(ticker);
        return held;
    }
    void runFor(std::chrono::milliseconds time)
    {
        runUntil([] { return false; }, time);
    }

    FakePreferenceSuites suites;
    HostPolicyStore policies{suites, InProcessIbus::instance().clock()};
    ScopedLogCapture log;

private:
    QHash<QString, WriteBackController *> m_controllers;
};

TEST_F(ReplacementOverIbusTest, AFieldThatTakesDeletionsGetsADeletionAndACommitReadBack)
{
    Application gedit = open(QStringLiteral("gtk3-im:gedit"));
    ASSERT_TRUE(gedit.controller);
    gedit.field().setDocument(QStringLiteral("nihao"), 5);
    ASSERT_TRUE(runUntil([&] { return gedit.ibus.client->length() == 5; }));
    ASSERT_TRUE(gedit.controller->convert(QStringLiteral("你好")));
    EXPECT_TRUE(runUntil([&] { return gedit.controller->done(); }));
    EXPECT_EQ(gedit.controller->outcome, ReplacementOutcome::succeeded);
    EXPECT_TRUE(runUntil([&] { return !gedit.field().commits().isEmpty(); }));
    EXPECT_EQ(gedit.field().deletions(), (QList<SurroundingEdit>{{-5, 5}}));
    EXPECT_EQ(gedit.field().commits(), QStringList{QStringLiteral("你好")});
    EXPECT_EQ(gedit.field().document()->text(), QStringLiteral("你好"));
    EXPECT_EQ(gedit.controller->badges.statuses, QList<quint8>{1}) << "read back as written";
    EXPECT_TRUE(gedit.field().forwardedKeys().isEmpty());
    gedit.field().focusOut();
}

TEST_F(ReplacementOverIbusTest, GnomeShellsFieldReportsByteOffsetsAndTheWriteIsReadBackAsWritten)
{
    // A native Wayland application behind GNOME Shell: after the write its
    // report says cursor 6 (bytes) for "你好".
    Application shell = open(QStringLiteral("gnome-shell"));
    ASSERT_TRUE(shell.controller);
    shell.field().setDocument(QStringLiteral("nihao"), 5);
    ASSERT_TRUE(runUntil([&] { return shell.ibus.client->length() == 5; }));
    ASSERT_TRUE(shell.controller->convert(QStringLiteral("你好")));
    EXPECT_TRUE(runUntil([&] { return shell.controller->done(); }));
    EXPECT_EQ(shell.field().document()->text(), QStringLiteral("你好"));
    EXPECT_EQ(shell.controller->badges.statuses, QList<quint8>{1}) << "verified, not sent without proof";
    EXPECT_EQ(shell.ibus.client->selectedRange(), (TextRange{2, 0}));
    shell.field().focusOut();
}

TEST_F(ReplacementOverIbusTest, AFieldWithoutTextThatIgnoresDeletionsIsRewrittenByBackSpaces)
{
    // As Chromium and terminals: no surrounding text, deletions around the
    // caret ignored, commits appended, forwarded keys honoured.
    Application chromium = open(QStringLiteral("gtk3-im:chromium"));
    ASSERT_TRUE(chromium.controller);
    chromium.field().setCapabilities(IBUS_CAP_FOCUS | IBUS_CAP_PREEDIT_TEXT);
    chromium.field().setAppliesDeletions(false);
    chromium.field().setReportsText(false);
    ASSERT_TRUE(runUntil([&] { return !chromium.ibus.client->length(); }));
    chromium.field().setCursorLocation(QRect(200, 300, 2, 18));
    ASSERT_TRUE(runUntil([&] { return chromium.ibus.client->caretRectangle().has_value(); }));
    for (const auto &[keyval, keycode] :
         {std::pair{IBUS_KEY_n, 49}, {IBUS_KEY_i, 23}, {IBUS_KEY_h, 35}, {IBUS_KEY_a, 30}, {IBUS_KEY_o, 24}})
        EXPECT_EQ(chromium.field().typeKey(keyval, keycode), false) << "typing reaches the field";
    chromium.field().setDocument(QStringLiteral("nihao"), 5); // what the field shows, never reported

    ASSERT_TRUE(chromium.controller->convert(QStringLiteral("你好")));
    EXPECT_TRUE(runUntil([&] { return chromium.controller->done(); }));
    EXPECT_EQ(chromium.controller->finished, QStringLiteral("succeeded"));
    EXPECT_TRUE(runUntil([&] { return !chromium.field().commits().isEmpty(); }));
    EXPECT_EQ(chromium.field().document()->text(), QStringLiteral("你好")) << "no trace of the typed text";
    EXPECT_TRUE(chromium.field().deletions().isEmpty());
    EXPECT_EQ(chromium.field().forwardedKeys().size(), 10) << "five BackSpace presses and releases";
    EXPECT_EQ(chromium.field().commits(), QStringList{QStringLiteral("你好")});
    chromium.field().focusOut();
}

TEST_F(ReplacementOverIbusTest, ARangeAwayFromTheCaretSendsNothing)
{
    Application gedit = open(QStringLiteral("gtk3-im:gedit-away"));
    ASSERT_TRUE(gedit.controller);
    gedit.field().setDocument(QStringLiteral("nihao ok"), 8);
    ASSERT_TRUE(runUntil([&] { return gedit.ibus.client->length() == 8; }));
    ASSERT_TRUE(gedit.controller->write(
        CapturedText::plain(QStringLiteral("nihao"), {0, 5}, HostCaptureMode::paragraph), QStringLiteral("你好")));
    EXPECT_TRUE(runUntil([&] { return gedit.controller->done(); }));
    EXPECT_EQ(gedit.controller->outcome, ReplacementOutcome::blocked);
    EXPECT_EQ(gedit.controller->badges.statuses, QList<quint8>{6});
    runFor(100ms);
    EXPECT_TRUE(gedit.field().deletions().isEmpty());
    EXPECT_TRUE(gedit.field().commits().isEmpty());
    EXPECT_TRUE(gedit.field().forwardedKeys().isEmpty());
    EXPECT_EQ(gedit.field().document()->text(), QStringLiteral("nihao ok"));
    gedit.field().focusOut();
}

TEST_F(ReplacementOverIbusTest, AFieldThatQueuesKeysAndCommitsAtOnceEndsWithExactlyTheResult)
{
    // As GTK 3 was seen to: forwarded keys queued, commits applied at once,
    // a reset after each key, one report for a batch. A field that reports
    // its text gets no keys: the typed text goes by range.
    Application firefox = open(QStringLiteral("gtk3-im:gtk3-queue"));
    ASSERT_TRUE(firefox.controller);
    firefox.field().setQueuesForwardedKeys(true);
    for (const auto &[keyval, keycode] :
         {std::pair{IBUS_KEY_n, 49}, {IBUS_KEY_i, 23}, {IBUS_KEY_h, 35}, {IBUS_KEY_a, 30}, {IBUS_KEY_o, 24}})
        firefox.field().typeKey(keyval, keycode);
    // The typed text is the whole paragraph: the capture rests on the mirror.
    firefox.field().setDocument(QStringLiteral("wo\nnihao"), 8);
    ASSERT_TRUE(runUntil([&] { return firefox.ibus.client->length() == 8; }));
    ASSERT_TRUE(firefox.controller->convert(QStringLiteral("你好")));
    EXPECT_TRUE(runUntil([&] { return firefox.controller->done(); }));
    EXPECT_EQ(firefox.controller->outcome, ReplacementOutcome::succeeded);
    EXPECT_TRUE(runUntil([&] { return !firefox.field().commits().isEmpty(); }));
    EXPECT_EQ(firefox.field().document()->text(), QStringLiteral("wo\n你好"));
    EXPECT_TRUE(firefox.field().forwardedKeys().isEmpty()) << "no BackSpaces";

    // By range in the same field.
    firefox.field().clearReceived();
    firefox.field().setDocument(QStringLiteral("wo hao"), 6);
    ASSERT_TRUE(runUntil([&] { return firefox.ibus.client->length() == 6; }));
    ASSERT_TRUE(firefox.controller->write(
        CapturedText::plain(QStringLiteral("hao"), {3, 3}, HostCaptureMode::paragraph), QStringLiteral("好")));
    EXPECT_TRUE(runUntil([&] { return firefox.controller->done(); }));
    EXPECT_EQ(firefox.controller->outcome, ReplacementOutcome::succeeded);
    EXPECT_EQ(firefox.field().document()->text(), QStringLiteral("wo 好"));
    EXPECT_TRUE(firefox.field().forwardedKeys().isEmpty());
    firefox.field().focusOut();
}

} // namespace
} // namespace quill::test
