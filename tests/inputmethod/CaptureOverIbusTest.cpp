// The read side of the controller over the real IBus layer: a private
// ibus-daemon, our server in this process, libibus clients as applications.

#include "tests/platform/ime/ibus/InProcessIbus.h"

#include "inputmethod/capture/TextCapture.h"
#include "tests/support/prefs/FakePreferenceSuites.h"

#include <QHash>

#include <gtest/gtest.h>

namespace quill::test {
namespace {

// The read half of a controller: mirrors typing into its context's state
// record and captures from its client.
class CapturingController final : public InputController {
public:
    CapturingController(TextClient &client, const HostPolicyStore &policies) : m_client(client), m_policies(policies) {}

    // The state record is tied to this client on activation and again before each event, so typing
    // is not tracked under another client's identity.
    void activate() override { state.synchronizeTypingClient(m_client.identity()); }
    // What was typed before the focus left says nothing about the text at the caret on return, so
    // the mirror is dropped here.
    void deactivate() override
    {
        state.typing.reset(QStringLiteral("deactivate"));
        state.focusLost();
    }
    bool handleEvent(const InputEvent &event) override
    {
        state.synchronizeTypingClient(m_client.identity());
        // A click can move the caret away from the typed text, so it empties the mirror instead of
        // being tracked.
        if (event.kind == InputEventKind::pointerDown)
            state.typing.reset(QStringLiteral("pointer input"));
        else
            state.typing.track(event, m_client.isSecureField() == true);
        // The key stays unhandled and goes on to the application; type() below expects this for
        // each character.
        return false;
    }
    std::optional<CapturedText> capture() { return TextCapture(m_client, state, m_policies).captureText(TextAction::convert); }

    InputContextState state;

private:
    TextClient &m_client;
    const HostPolicyStore &m_policies;
};

class CaptureOverIbusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InProcessIbus::instance().setControllerFactory([this](TextClient &client) -> std::unique_ptr<InputController> {
            auto controller = std::make_unique<CapturingController>(client, m_policies);
            // The map only borrows the controller, whose ownership goes to the caller of the
            // factory. Its key must equal the context's path, since controllerOf() looks it up by
            // that.
            m_controllers.insert(client.identity().value, controller.get());
            return controller;
        });
    }
    // The factory captures this fixture, while the shared instance outlives it.
    void TearDown() override { InProcessIbus::instance().setControllerFactory({}); }

    CapturingController &controllerOf(const InProcessIbus::Application &application)
    {
        // An unknown path yields a null pointer here, so tests first assert that the application
        // has its client.
        return *m_controllers.value(application.context->path());
    }
    bool waitFor(const std::function<bool()> &done) { return InProcessIbus::instance().waitFor(done); }
    void type(IbusTestClient &context, const char *text)
    {
        // Printable ASCII characters have keyvals equal to their codes ('n' is 0x6e), so `text`
        // must be plain ASCII.
        for (const char *c = text; *c; ++c)
            EXPECT_EQ(context.typeKey(*c == ' ' ? IBUS_KEY_space : guint(*c), 0), false);
    }

    FakePreferenceSuites m_suites;
    ManualClock m_clock;
    HostPolicyStore m_policies{m_suites, m_clock};
    QHash<QString, CapturingController *> m_controllers;
};

TEST_F(CaptureOverIbusTest, ACaptureSeesOnlyItsOwnContextAndItsNewestWindow)
{
    auto first = InProcessIbus::instance().openApplication(QStringLiteral("gtk3-im:gedit"));
    ASSERT_TRUE(first.client);
    type(*first.context, "ni hao");
    first.context->setDocument(QStringLiteral("ni hao"), 6);
    // The window arrives through the daemon some time after setDocument(), so a capture before
    // this wait could miss it.
    ASSERT_TRUE(waitFor([&] { return first.client->length() == 6; }));
    EXPECT_EQ(controllerOf(first).state.typing.buffer(), "ni hao");
    const std::optional<CapturedText> inFirst = controllerOf(first).capture();
    ASSERT_TRUE(inFirst);
    EXPECT_EQ(inFirst->conversionTarget, "ni hao");

    first.context->focusOut();
    auto second = InProcessIbus::instance().openApplication(QStringLiteral("gtk3-im:other"));
    ASSERT_TRUE(second.client);
    // An unreported window has no length at all, which differs from an empty one of length 0.
    EXPECT_EQ(second.client->length(), std::nullopt) << "no window";
    EXPECT_EQ(controllerOf(second).state.typing.buffer(), "") << "no typing";
    EXPECT_EQ(controllerOf(second).capture(), std::nullopt);

    // The editor changes its text while another application has the focus.
    second.context->focusOut();
    first.context->setDocument(QStringLiteral("ni hao ma"), 9);
    first.context->focusIn();
    // The new window may not have arrived yet: no capture or the new text both pass, and only the
    // stale six characters fail.
    EXPECT_NE(controllerOf(first).capture().value_or(CapturedText()).sourceText, "ni hao") << "the old window";
    ASSERT_TRUE(waitFor([&] { return first.client->length() == 9; }));
    const std::optional<CapturedText> again = controllerOf(first).capture();
    ASSERT_TRUE(again);
    // "ma" was never typed, so the target must come from the newly reported window, and the range
    // spans all nine characters.
    EXPECT_EQ(again->conversionTarget, "ni hao ma");
    EXPECT_EQ(again->replacementRange, (TextRange{0, 9}));
}

} // namespace
} // namespace quill::test
