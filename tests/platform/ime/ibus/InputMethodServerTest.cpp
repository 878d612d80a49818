#include "tests/platform/ime/ibus/InProcessIbus.h"
#include "tests/support/ime/FakeDesktop.h"

#include "platform/ime/FieldLedger.h"
#include "platform/ime/ibus/IbusTextClient.h"

#include <QCoroTask>

#include <QHash>

#include <gtest/gtest.h>

namespace quill::test {
namespace {

// A letter the user typed, passed on to the field.
InputEvent letterKey(QChar letter)
{
    InputEvent key;
    key.characters = QString(letter);
    return key;
}

// What the accessibility bus reports of a focused object, by default a
// field, without its object.
AccessibleFocus focusOf(AccessibleRole role, qint64 processId, QString applicationName = {},
                        std::optional<bool> editable = true)
{
    AccessibleFocus focus;
    focus.role = role;
    focus.editable = editable;
    focus.processId = processId;
    focus.applicationName = std::move(applicationName);
    return focus;
}

QCoro::Task<bool> awaited(TextChangeWait wait)
{
    co_return co_await wait;
}

// Each new input context gets a recording controller with a log of its own,
// keyed by the context's path.
class InputMethodServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InProcessIbus::instance().setControllerFactory([this](TextClient &client) -> std::unique_ptr<InputController> {
            auto &log = m_logs[client.identity().value];
            if (!log)
                log = std::make_shared<QStringList>();
            log->append(QStringLiteral("created"));
            return std::make_unique<RecordingController>(log, [](const InputEvent &event) { return event.keyCode == VirtualKey::f20; });
        });
    }
    void TearDown() override
    {
        InProcessIbus::instance().setControllerFactory({});
        InProcessIbus::instance().setDesktop(nullptr, nullptr);
    }

    InProcessIbus::Application open(const QString &clientName)
    {
        InProcessIbus::Application application = InProcessIbus::instance().openApplication(clientName);
        EXPECT_TRUE(application.client) << "the engine never took the input context";
        return application;
    }
    QStringList log(const InProcessIbus::Application &application) const
    {
        const auto log = m_logs.value(application.context->path());
        return log ? *log : QStringList();
    }
    bool waitFor(const std::function<bool()> &done) { return InProcessIbus::instance().waitFor(done); }

    QHash<QString, std::shared_ptr<QStringList>> m_logs;
    FakeFocusedWindows windows;
    FakeAccessibilityFocus accessibility;
};

TEST_F(InputMethodServerTest, EachInputContextKeepsOneControllerActiveWhileFocused)
{
    auto first = open(QStringLiteral("gtk3-im:gedit"));
    first.context->focusOut();
    auto second = open(QStringLiteral("QIBusInputContext"));
    EXPECT_TRUE(waitFor([&] { return log(first).size() == 3; }));
    EXPECT_EQ(log(first), (QStringList{"created", "activate", "deactivate"}));
    EXPECT_EQ(log(second), (QStringList{"created", "activate"}));

    second.context->focusOut();
    first.context->focusIn();
    EXPECT_TRUE(waitFor([&] { return log(first).size() == 4; }));
    EXPECT_EQ(log(first), (QStringList{"created", "activate", "deactivate", "activate"})) << "the same controller again";
    EXPECT_EQ(log(second), (QStringList{"created", "activate", "deactivate"}));
    EXPECT_EQ(first.client->bundleIdentifier(), QStringLiteral("gtk3-im:gedit"));
    EXPECT_EQ(second.client->bundleIdentifier(), QStringLiteral("QIBusInputContext"));
}

TEST_F(InputMethodServerTest, KeyPressesReachTheFocusedControllerAndReleasesFollowTheirPress)
{
    auto application = open(QStringLiteral("gtk3-im:gedit"));
    IbusTestClient &context = *application.context;
    EXPECT_EQ(context.typeKey(IBUS_KEY_a, 30), false);
    EXPECT_EQ(context.processKey(IBUS_KEY_A, 30, IBUS_SHIFT_MASK), false);
    EXPECT_EQ(context.processKey(IBUS_KEY_a, 30, IBUS_RELEASE_MASK), false);

    // The controller takes F20: its repeats and its release stay away from the application too.
    EXPECT_EQ(context.processKey(IBUS_KEY_F20, 190), true);
    EXPECT_EQ(context.processKey(IBUS_KEY_F20, 190), true);
    EXPECT_EQ(context.processKey(IBUS_KEY_F20, 190, IBUS_RELEASE_MASK), true);
    context.reset();
    EXPECT_TRUE(waitFor([&] { return log(application).contains(QStringLiteral("pointerDown")); }));

    EXPECT_EQ(log(application), (QStringList{"created", "activate", "key 65535 flags=0x0 chars=a",
                                              "key 65535 flags=0x20000 chars=A", "key 90 flags=0x0 chars=",
                                              "key 90 flags=0x0 chars= repeat", "pointerDown"}));
}

TEST_F(InputMethodServerTest, PressesWithoutReleaseAreKeptAFewHundredAtMost)
{
    auto application = open(QStringLiteral("gtk3-im:gedit"));
    IbusTestClient &context = *application.context;
    EXPECT_EQ(context.processKey(IBUS_KEY_F20, 190), true);
    // Any application can press keys it never releases; the oldest press is
    // forgotten, so its release now passes through.
    for (guint code = 1000; code < 1300; ++code)
        ASSERT_EQ(context.processKey(IBUS_KEY_a, code), false);
    EXPECT_EQ(context.processKey(IBUS_KEY_F20, 190, IBUS_RELEASE_MASK), false);
    EXPECT_EQ(context.processKey(IBUS_KEY_F20, 190), true);
    EXPECT_EQ(context.processKey(IBUS_KEY_F20, 190, IBUS_RELEASE_MASK), true) << "a recent press is still known";
}

TEST_F(InputMethodServerTest, AFocusChangeLeavesNoTextOfOneApplicationReadableInAnother)
{
    auto editor = open(QStringLiteral("gtk3-im:gedit"));
    editor.context->setDocument(QStringLiteral("secret"), 6);
    EXPECT_TRUE(waitFor([&] { return editor.client->substring({0, 6}) == QStringLiteral("secret"); }));

    editor.context->focusOut();
    auto terminal = open(QStringLiteral("gtk3-im:gnome-terminal-server"));
    EXPECT_EQ(terminal.client->length(), std::nullopt) << "the terminal reported nothing";
    EXPECT_EQ(editor.client->length(), std::nullopt) << "the editor lost the focus";
    EXPECT_EQ(editor.client->insertText(QStringLiteral("x"), std::nullopt), TextInsertResult::notFocused);
    EXPECT_FALSE(editor.client->postKeyPair(VirtualKey::deleteBackward, 0));
    EXPECT_EQ(editor.client->caretRectangle(), std::nullopt);

    terminal.context->setDocument(QStringLiteral("$ ls"), 4);
    EXPECT_TRUE(waitFor([&] { return terminal.client->substring({0, 4}) == QStringLiteral("$ ls"); }));
    EXPECT_EQ(editor.client->length(), std::nullopt);

    terminal.context->focusOut();
    editor.context->focusIn();
    EXPECT_TRUE(waitFor([&] { return editor.client->substring({0, 6}) == QStringLiteral("secret"); }));
    EXPECT_EQ(terminal.client->length(), std::nullopt);
    EXPECT_EQ(editor.context->commits(), QStringList());
}

TEST_F(InputMethodServerTest, AFieldThatGetsTheFocusBackUnchangedShowsItsTextAgainWhenNothingWasReportedMeanwhile)
{
    // The daemon passes an engine no report equal to the last one it passed
    // it: the field that comes back (after the consent alert had the focus)
    // with its text unchanged says nothing when asked.
    ManualClock &clock = InProcessIbus::instance().clock();
    auto editor = open(QStringLiteral("QIBusInputContext"));
    editor.context->setDocument(QStringLiteral("ni hao"), 6);
    EXPECT_TRUE(waitFor([&] { return editor.client->substring({0, 6}) == QStringLiteral("ni hao"); }));
    const int reports = editor.context->reports();
    const int requests = editor.context->surroundingRequests();

    editor.context->focusOut();
    editor.context->focusIn();
    EXPECT_TRUE(waitFor([&] {
        return editor.context->surroundingRequests() > requests && editor.context->reports() > reports;
    })) << "asked at the focus-in, the field sends its text";
    // The daemon passes on the field's calls in order: once its caret that
    // came after the report is in, so would the report be.
    editor.context->setCursorLocation(QRect(40, 60, 2, 18));
    EXPECT_TRUE(waitFor([&] { return editor.client->caretRectangle().has_value(); }));
    EXPECT_EQ(editor.client->length(), std::nullopt) << "the daemon passed no report, and the field was not silent yet";
    clock.advance(FieldLedger::kSilenceMeansUnchanged);
    EXPECT_TRUE(waitFor([&] { return editor.client->substring({0, 6}) == QStringLiteral("ni hao"); }));
    EXPECT_EQ(editor.client->selectedRange(), (TextRange{6, 0}));

    // Another field reported in between: only the field's own report counts.
    editor.context->focusOut();
    auto terminal = open(QStringLiteral("gtk3-im:gnome-terminal-server"));
    terminal.context->setDocument(QStringLiteral("$ ls"), 4);
    EXPECT_TRUE(waitFor([&] { return terminal.client->length() == 4; }));
    terminal.context->focusOut();
    editor.context->setReportsText(false);
    const int asked = editor.context->surroundingRequests();
    editor.context->focusIn();
    EXPECT_TRUE(waitFor([&] { return editor.context->surroundingRequests() > asked; }));
    clock.advance(FieldLedger::kSilenceMeansUnchanged);
    EXPECT_EQ(editor.client->length(), std::nullopt);
}

TEST_F(InputMethodServerTest, AFieldAskedAgainThatStaysSilentHoldsOnlyItsOwnUntouchedLastReport)
{
    // The daemon drops an answer equal to the report it last passed the
    // engine, whichever context sent that one; an application busy for longer
    // than the question's deadline is silent too.
    using namespace std::chrono_literals;
    ManualClock &clock = InProcessIbus::instance().clock();
    const QString text = QStringLiteral("zai jian");
    const auto ask = [&](TextClient &client, const std::function<void()> &meanwhile = {}) -> std::optional<bool> {
        std::optional<bool> outcome;
        const std::optional<TextChangeWait> answer = client.reportAfresh(300ms);
        if (!answer)
            return std::nullopt;
        awaited(*answer).then([&outcome](bool shown) { outcome = shown; });
        if (meanwhile)
            meanwhile();
        clock.advance(300ms);
        waitFor([&] { return outcome.has_value(); });
        return outcome;
    };

    const auto focusAgain = [&](InProcessIbus::Application &field) {
        field.context->focusOut();
        const int asked = field.context->surroundingRequests();
        field.context->focusIn();
        EXPECT_TRUE(waitFor([&] { return field.context->surroundingRequests() > asked; }));
    };

    // Its own report, nothing sent to it since, or keys that changed
    // nothing (asked after them, the field answers once it applied them).
    // (Each its own text: the daemon passes none equal to the last.)
    for (const auto &[name, document] : {std::pair{QStringLiteral("QIBusInputContext"), QStringLiteral("wo de")},
                                          std::pair{QStringLiteral("gtk3-im:gedit"), QStringLiteral("ta de")}}) {
        auto own = open(name);
        own.context->setDocument(document, 5);
        EXPECT_TRUE(waitFor([&] { return own.client->length() == 5; })) << name.toStdString();
        own.context->setReportsText(false);
        focusAgain(own);
        EXPECT_EQ(ask(*own.client), true) << name.toStdString();
        EXPECT_EQ(own.client->substring({0, 5}), document) << name.toStdString();
        EXPECT_EQ(own.context->typeKey(IBUS_KEY_End, 107), false);
        EXPECT_EQ(own.context->processKey(IBUS_KEY_c, 46, IBUS_CONTROL_MASK), false);
        EXPECT_EQ(own.context->processKey(IBUS_KEY_c, 46, IBUS_CONTROL_MASK | IBUS_RELEASE_MASK), false);
        EXPECT_EQ(own.client->length(), std::nullopt) << "a key may have changed it";
        EXPECT_EQ(ask(*own.client), true) << name.toStdString();
        EXPECT_EQ(own.client->selectedRange(), (TextRange{5, 0})) << name.toStdString();
        own.context->focusOut();
    }

    // Another window's report: window 2 holds its own text and does not answer.
    auto first = open(QStringLiteral("QIBusInputContext"));
    first.context->setDocument(text, 8);
    EXPECT_TRUE(waitFor([&] { return first.client->substring({0, 8}) == text; }));
    first.context->focusOut();
    auto second = open(QStringLiteral("QIBusInputContext"));
    second.context->setReportsText(false);
    second.context->setDocument(QStringLiteral("ni hao ma"), 9);
    EXPECT_EQ(second.context->typeKey(IBUS_KEY_Alt_L, 64), false); // everything sent before the key has arrived
    EXPECT_EQ(ask(*second.client), false);
    EXPECT_EQ(second.client->length(), std::nullopt);
    // Nor where its text is the same: its answer may have been dropped, or not sent.
    second.context->focusOut();
    auto same = open(QStringLiteral("QIBusInputContext"));
    same.context->setDocument(text, 8);
    EXPECT_EQ(same.context->typeKey(IBUS_KEY_Alt_L, 64), false);
    EXPECT_EQ(ask(*same.client), false);
    EXPECT_EQ(same.client->length(), std::nullopt);
    same.context->focusOut();

    // The field's own report after a key went to it during the question, or
    // after a write of ours.
    const struct {
        const char *name;
        std::function<void(InProcessIbus::Application &)> before;
        std::function<void(InProcessIbus::Application &)> meanwhile;
    } stale[] = {
        {"a key during the question", [&](auto &field) { focusAgain(field); },
         [](auto &field) { EXPECT_EQ(field.context->typeKey(IBUS_KEY_a, 30), false); }},
        {"a write of ours",
         [&](auto &field) {
             EXPECT_EQ(field.client->insertText(QStringLiteral("!"), std::nullopt), TextInsertResult::sent);
             focusAgain(field);
         },
         {}},
    };
    for (const auto &c : stale) {
        auto field = open(QStringLiteral("QIBusInputContext"));
        field.context->setDocument(text + QString::fromLatin1(c.name), 8);
        EXPECT_TRUE(waitFor([&] { return field.client->length().has_value(); })) << c.name;
        field.context->setReportsText(false);
        if (c.before)
            c.before(field);
        EXPECT_EQ(field.client->length(), std::nullopt) << c.name;
        EXPECT_EQ(ask(*field.client, c.meanwhile ? [&] { c.meanwhile(field); } : std::function<void()>()), false) << c.name;
        EXPECT_EQ(field.client->length(), std::nullopt) << c.name;
        field.context->focusOut();
    }

    // A key that typed text went to the field after its last report: a
    // silence says nothing of where the field's caret and text are now (it
    // may not have applied the key), in Qt and in GTK alike.
    for (const auto &[name, document] : {std::pair{QStringLiteral("QIBusInputContext"), QStringLiteral("ni ha")},
                                          std::pair{QStringLiteral("gtk3-im:gedit"), QStringLiteral("wo ha")}}) {
        auto field = open(name);
        field.context->setDocument(document, 5);
        EXPECT_TRUE(waitFor([&] { return field.client->length() == 5; })) << name.toStdString();
        field.context->setReportsText(false);
        EXPECT_EQ(field.context->typeKey(IBUS_KEY_o, 24), false);
        EXPECT_NE(ask(*field.client), true) << name.toStdString();
        EXPECT_EQ(field.client->length(), std::nullopt) << name.toStdString();
        field.context->focusOut();
    }

    // Never asked so: a field that takes a secret, and a client whose
    // answers we cannot place after its keys (XIM).
    auto login = open(QStringLiteral("QIBusInputContext"));
    login.context->setDocument(text, 8);
    login.context->setContentType(IBUS_INPUT_PURPOSE_PASSWORD, IBUS_INPUT_HINT_NONE);
    EXPECT_TRUE(waitFor([&] { return login.client->isSecureField() == true; }));
    EXPECT_EQ(ask(*login.client), std::nullopt);
    login.context->focusOut();
    auto terminal = open(QStringLiteral("xim"));
    EXPECT_EQ(ask(*terminal.client), std::nullopt);
    terminal.context->focusOut();
}

TEST_F(InputMethodServerTest, AQtFieldBackFromAWidgetWithoutTextShowsItsTextAgain)
{
    // Tab to a button and Shift+Tab back: Qt's module tells the daemon of no
    // focus change, and answers a question with the focused widget's text.
    const QString text = QStringLiteral("hui lai");
    auto qt = open(QStringLiteral("QIBusInputContext"));
    qt.context->setDocument(text, 7);
    EXPECT_TRUE(waitFor([&] { return qt.client->length() == 7; }));
    // Once the key is applied the button has the focus, which reports nothing of itself.
    qt.context->setReportsText(false);
    qt.context->setDocument(QString(), 0);
    qt.context->setReportsText(true);
    const int asked = qt.context->surroundingRequests();
    EXPECT_EQ(qt.context->typeKey(IBUS_KEY_Tab, 23), false);
    EXPECT_TRUE(waitFor([&] { return qt.context->surroundingRequests() > asked; })) << "asked once the key's answer is out";
    // The field has the focus again and sends the text it sent before the key.
    qt.context->setDocument(text, 7);
    EXPECT_TRUE(waitFor([&] { return qt.client->substring({0, 7}) == text; }));
    qt.context->focusOut();
}

TEST_F(InputMethodServerTest, AQtFieldIsAskedAgainOnlyAfterKeysThatMayMoveTheFocusOnceATurn)
{
    // Qt's module reports each change of its own accord: a question after
    // every key would cost the field a round trip per key.
    auto qt = open(QStringLiteral("QIBusInputContext"));
    qt.context->setDocument(QStringLiteral("ni hao"), 6);
    EXPECT_TRUE(waitFor([&] { return qt.client->length() == 6; }));
    struct Key {
        guint keyval;
        guint keycode;
        guint state = 0;
    };
    const struct {
        const char *name;
        QList<Key> keys;
        int questions;
    } cases[] = {
        {"typing, deleting, moving the caret, a new line",
         {{IBUS_KEY_a, 30}, {IBUS_KEY_b, 48}, {IBUS_KEY_BackSpace, 14}, {IBUS_KEY_Left, 105}, {IBUS_KEY_Return, 28}},
         0},
        {"Tab and Shift+Tab", {{IBUS_KEY_Tab, 15}, {IBUS_KEY_ISO_Left_Tab, 15, IBUS_SHIFT_MASK}}, 1},
        {"Control+Tab", {{IBUS_KEY_Tab, 15, IBUS_CONTROL_MASK}}, 1},
        {"a mnemonic and a letter", {{IBUS_KEY_n, 49, IBUS_MOD1_MASK}, {IBUS_KEY_a, 30}}, 1},
    };
    for (const auto &c : cases) {
        const int asked = qt.context->surroundingRequests();
        // The keys come within one turn of the engine's loop: what it posts
        // for them runs once they are all answered.
        for (const Key &key : c.keys) {
            EXPECT_EQ(qt.context->processKey(key.keyval, key.keycode, key.state), false) << c.name;
            EXPECT_EQ(qt.context->processKey(key.keyval, key.keycode, key.state | IBUS_RELEASE_MASK), false) << c.name;
        }
        waitFor([] { return true; });
        // A lone modifier asks nothing; its answer comes after the questions.
        EXPECT_EQ(qt.context->typeKey(IBUS_KEY_Shift_L, 42), false);
        EXPECT_EQ(qt.context->surroundingRequests() - asked, c.questions) << c.name;
    }
    qt.context->focusOut();
}

TEST_F(InputMethodServerTest, AClientThatWithdrawsSurroundingTextStaysWithoutIt)
{
    auto browser = open(QStringLiteral("gtk3-im:firefox-esr"));
    browser.context->setDocument(QStringLiteral("hello"), 5);
    EXPECT_TRUE(waitFor([&] { return browser.client->length() == 5; }));

    browser.context->setCapabilities(IBUS_CAP_FOCUS | IBUS_CAP_PREEDIT_TEXT);
    EXPECT_TRUE(waitFor([&] { return !browser.client->length(); }));
    browser.context->setCapabilities(IBUS_CAP_FOCUS | IBUS_CAP_PREEDIT_TEXT | IBUS_CAP_SURROUNDING_TEXT);
    browser.context->setDocument(QStringLiteral("hello!"), 6);
    // A key's answer comes after everything the client sent before it.
    EXPECT_EQ(browser.context->typeKey(IBUS_KEY_b, 48), false);
    EXPECT_EQ(browser.client->length(), std::nullopt);
    EXPECT_EQ(browser.client->insertText(QStringLiteral("x"), TextRange{5, 1}), TextInsertResult::rangeRefused);
}

TEST_F(InputMethodServerTest, KeysGoOutAsEachToolkitTakesThem)
{
    const struct {
        const char *clientName;
        QList<IbusTestClient::ForwardedKey> keys;
    } cases[] = {
        {"gtk3-im:gedit",
         {{IBUS_KEY_BackSpace, 14, IBUS_FORWARD_MASK}, {IBUS_KEY_BackSpace, 14, IBUS_FORWARD_MASK | IBUS_RELEASE_MASK}}},
        {"GLFW_Application", {{IBUS_KEY_BackSpace, 14, IBUS_FORWARD_MASK}}},
        {"gtk4-im:org.gnome.TextEditor", {}},
    };
    for (const auto &c : cases) {
        auto application = open(QString::fromLatin1(c.clientName));
        // Each field its own text: the daemon passes an engine no report
        // equal to the last one it passed it, from whichever input context.
        application.context->setDocument(QStringLiteral("ab") + QChar(char16_t(u'c' + (&c - cases))), 3);
        EXPECT_TRUE(waitFor([&] { return application.client->length() == 3; }));
        EXPECT_EQ(application.client->postKeyPair(VirtualKey::deleteBackward, 0), !c.keys.isEmpty()) << c.clientName;
        // A commit sent after the key arrives after it.
        application.client->insertText(QStringLiteral("!"), std::nullopt);
        EXPECT_TRUE(waitFor([&] { return !application.context->commits().isEmpty(); }));
        EXPECT_EQ(application.context->forwardedKeys(), c.keys) << c.clientName;
        EXPECT_TRUE(application.context->deletions().isEmpty()) << c.clientName;
        application.context->focusOut();
    }
}

TEST_F(InputMethodServerTest, AnAltChordWhoseKeyWeTookIsNoLoneAltTapToTheApplication)
{
    // Firefox opens its menu bar on an Alt pressed and released with no key
    // between; when we take the chord's key, a Control press and release
    // reach the application before the chord's first modifier goes up.
    using Key = IbusTestClient::ForwardedKey;
    constexpr guint alt = IBUS_MOD1_MASK, shift = IBUS_SHIFT_MASK, control = IBUS_CONTROL_MASK;
    constexpr guint release = IBUS_RELEASE_MASK, forward = IBUS_FORWARD_MASK;
    const Key maskPress{IBUS_KEY_Control_L, 29, alt | forward};
    const Key maskRelease{IBUS_KEY_Control_L, 29, alt | control | release | forward};
    struct Press {
        guint keyval, keycode, state;
        bool taken;
    };
    const Press altDown{IBUS_KEY_Alt_L, 56, 0, false}, altUp{IBUS_KEY_Alt_L, 56, alt | release, false};
    const Press taken{IBUS_KEY_F20, 190, alt, true}, takenUp{IBUS_KEY_F20, 190, alt | release, true};
    const struct {
        const char *name;
        const char *clientName;
        QList<Press> keys;
        QList<Key> forwarded;
    } cases[] = {
        {"Alt with a key we took", "gtk3-im:firefox", {altDown, taken, takenUp, altUp}, {maskPress, maskRelease}},
        {"the key's release after Alt's",
         "gtk3-im:firefox",
         {altDown, taken, altUp, {IBUS_KEY_F20, 190, release, true}},
         {maskPress, maskRelease}},
        {"Alt with a key of the application's", "gtk3-im:firefox",
         {altDown, {IBUS_KEY_a, 30, alt, false}, {IBUS_KEY_a, 30, alt | release, false}, altUp}, {}},
        {"a key of the application's after ours", "gtk3-im:firefox",
         {altDown, taken, takenUp, {IBUS_KEY_a, 30, alt, false}, altUp}, {}},
        {"our key without Alt", "gtk3-im:firefox",
         {{IBUS_KEY_F20, 190, 0, true}, {IBUS_KEY_Shift_L, 42, 0, false}, {IBUS_KEY_Shift_L, 42, shift | release, false}},
         {}},
        {"Control held already", "gtk3-im:firefox",
         {{IBUS_KEY_Control_L, 29, 0, false}, {IBUS_KEY_Alt_L, 56, control, false}, {IBUS_KEY_F20, 190, control | alt, true},
          {IBUS_KEY_Alt_L, 56, control | alt | release, false}},
         {}},
        {"once for Alt and Shift", "gtk3-im:firefox",
         {altDown, {IBUS_KEY_Shift_L, 42, alt, false}, {IBUS_KEY_F20, 190, alt | shift, true},
          {IBUS_KEY_Shift_L, 42, alt | shift | release, false}, {IBUS_KEY_Alt_L, 56, alt | release, false}},
         {{IBUS_KEY_Control_L, 29, alt | shift | forward}, {IBUS_KEY_Control_L, 29, alt | shift | control | release | forward}}},
        {"presses only for GLFW", "GLFW_Application", {altDown, taken, takenUp, altUp}, {maskPress}},
        {"nothing for GTK 4, which drops forwarded keys", "gtk4-im:org.gnome.TextEditor",
         {altDown, taken, takenUp, altUp}, {}},
        // Qt 6.4's IBus module crashes on a forwarded key; a client that has
        // not named itself may be one.
        {"nothing for Qt", "QIBusInputContext", {altDown, taken, takenUp, altUp}, {}},
        {"nothing for a client without a name", "", {altDown, taken, takenUp, altUp}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto application = open(QString::fromLatin1(c.clientName));
        IbusTestClient &context = *application.context;
        for (const Press &key : c.keys)
            EXPECT_EQ(context.processKey(key.keyval, key.keycode, key.state), key.taken) << key.keyval;
        // A last key of ours, so that every forwarded key has arrived.
        ASSERT_TRUE(application.client->insertText(QStringLiteral("!"), std::nullopt) == TextInsertResult::sent);
        EXPECT_TRUE(waitFor([&] { return !context.commits().isEmpty(); }));
        EXPECT_EQ(context.forwardedKeys(), c.forwarded);
        context.focusOut();
    }
}

TEST_F(InputMethodServerTest, InputContextsFocusedLongestAgoAreForgottenBeyondTheLimit)
{
    auto first = open(QStringLiteral("gtk3-im:first"));
    first.context->focusOut();
    for (std::size_t i = 0; i < InputMethodServer::kMaxClients; ++i) {
        auto other = open(QStringLiteral("gtk3-im:other"));
        other.context->focusOut();
    }
    first.context->focusIn();
    EXPECT_TRUE(waitFor([&] { return log(first).count(QStringLiteral("created")) == 2; })) << "a new controller";
}

TEST_F(InputMethodServerTest, EachInputContextHasItsOwnPurposeUnknownUntilItDeclaresOne)
{
    auto login = open(QStringLiteral("gtk3-im:firefox"));
    login.context->setContentType(IBUS_INPUT_PURPOSE_PASSWORD, IBUS_INPUT_HINT_NONE);
    EXPECT_TRUE(waitFor([&] { return login.client->inputPurpose() == InputPurpose::password; }));
    login.context->focusOut();

    auto editor = open(QStringLiteral("gtk3-im:gedit"));
    EXPECT_EQ(editor.client->inputPurpose(), std::nullopt) << "the field before's purpose";
    EXPECT_EQ(editor.context->typeKey(IBUS_KEY_a, 30), false); // everything sent before the key has arrived
    EXPECT_EQ(editor.client->inputPurpose(), std::nullopt);
    EXPECT_EQ(editor.client->isSecureField(), std::nullopt);
    editor.context->setContentType(IBUS_INPUT_PURPOSE_EMAIL, IBUS_INPUT_HINT_NONE);
    EXPECT_TRUE(waitFor([&] { return editor.client->inputPurpose() == InputPurpose::email; }));
    EXPECT_EQ(editor.client->isSecureField(), false);
    editor.context->focusOut();
    EXPECT_TRUE(waitFor([&] { return !editor.client->inputPurpose(); })) << "forgotten with the focus";
}

TEST_F(InputMethodServerTest, AFieldThatTakesASecretKeepsNoTextOfIt)
{
    windows.setActiveWindow(FocusedWindow{7, QStringLiteral("app"), 4242});
    InProcessIbus::instance().setDesktop(&windows, &accessibility);
    const QString bullets = QStringLiteral("\u25CF\u25CF\u25CF");
    const struct {
        const char *name;
        QString text;
        std::function<void(IbusTestClient &)> beforeFocus; // on the new context before its focus-in
        std::function<void(IbusTestClient &)> afterText;   // once its text arrived
        std::optional<bool> secure;
    } cases[] = {
        {"the password purpose, after the text", "hunter2", {},
         [](IbusTestClient &c) { c.setContentType(IBUS_INPUT_PURPOSE_PASSWORD, IBUS_INPUT_HINT_NONE); }, true},
        {"the PIN purpose", "1234", {}, [](IbusTestClient &c) { c.setContentType(IBUS_INPUT_PURPOSE_PIN, IBUS_INPUT_HINT_NONE); }, true},
        {"bullets", bullets, {}, {}, true},
        {"the password role of the active window's process", "hunter2", {},
         [&](IbusTestClient &) { accessibility.focus(focusOf(AccessibleRole::passwordText, 4242)); }, true},
        {"the password role of another process", "hunter2", {}, [&](IbusTestClient &) { accessibility.focus(focusOf(AccessibleRole::passwordText, 99)); },
         std::nullopt},
        {"a plain role of the active window's process", "hunter2", {},
         [&](IbusTestClient &) { accessibility.focus(focusOf(AccessibleRole::other, 4242)); }, false},
        // Whatever may be read as this field is judged by its role.
        {"the password role while the active window's process is unknown", "hunter2", {},
         [&](IbusTestClient &) {
             windows.setActiveWindow(std::nullopt);
             accessibility.focus(focusOf(AccessibleRole::passwordText, 4242));
         },
         true},
        {"an unknown role of the active window's process", "hunter2", {},
         [&](IbusTestClient &) { accessibility.focus(focusOf(AccessibleRole::unknown, 4242)); }, std::nullopt},
        {"a password focus a moment before the context's focus-in", "hunter2",
         [&](IbusTestClient &) { accessibility.focus(focusOf(AccessibleRole::passwordText, 4242)); }, {}, true},
        {"a password focus long before the context's focus-in", "hunter2",
         [&](IbusTestClient &) {
             accessibility.focus(focusOf(AccessibleRole::passwordText, 4242));
             InProcessIbus::instance().clock().advance(InputMethodServer::kAccessibleFocusLead + std::chrono::milliseconds(1));
         },
         {}, std::nullopt},
        {"no accessibility bus", "hunter2", {}, {}, std::nullopt},
    };
    for (const auto &c : cases) {
        windows.setActiveWindow(FocusedWindow{7, QStringLiteral("app"), 4242});
        // Nothing the case before told is recent any more.
        InProcessIbus::instance().clock().advance(InputMethodServer::kAccessibleFocusLead * 2);
        IbusTestClient context(InProcessIbus::instance().connection(), QStringLiteral("QIBusInputContext"));
        if (c.beforeFocus)
            c.beforeFocus(context);
        context.focusIn();
        TextClient *client = nullptr;
        ASSERT_TRUE(waitFor([&] {
            client = InProcessIbus::instance().clientOf(context.path());
            return client && context.engineAskedForText();
        })) << c.name;
        // A key's answer comes after everything the client sent before it
        // (a lone Shift, which changes no text).
        context.setDocument(c.text, c.text.size());
        EXPECT_EQ(context.typeKey(IBUS_KEY_Shift_L, 42), false) << c.name;
        if (c.afterText)
            c.afterText(context);
        EXPECT_EQ(context.typeKey(IBUS_KEY_Shift_L, 42), false) << c.name;
        EXPECT_EQ(client->length().has_value(), c.secure != true) << c.name << ": the text kept";
        context.setDocument(c.text + c.text.back(), c.text.size() + 1);
        EXPECT_EQ(context.typeKey(IBUS_KEY_Shift_L, 42), false) << c.name;
        EXPECT_EQ(client->isSecureField(), c.secure) << c.name;
        EXPECT_EQ(client->length().has_value(), c.secure != true) << c.name << ": the later text kept";
        context.focusOut();
    }
}

// What the daemon sends of a context focused before the engine knows which
// one it is waits a D-Bus round trip: none of a password field's text waits.
TEST(UnplacedContextTest, HoldsNoTextOfAFieldThatTakesASecret)
{
    const QString text = QStringLiteral("hunter2");
    const struct {
        const char *name;
        guint purpose;
        bool textFirst;
        bool held;
    } cases[] = {
        {"the password purpose, then the text", IBUS_INPUT_PURPOSE_PASSWORD, false, false},
        {"the text, then the password purpose", IBUS_INPUT_PURPOSE_PASSWORD, true, false},
        {"the text, then the PIN purpose", IBUS_INPUT_PURPOSE_PIN, true, false},
        {"the text of an email field", IBUS_INPUT_PURPOSE_EMAIL, true, true},
    };
    for (const auto &c : cases) {
        UnplacedContext unplaced;
        if (c.textFirst)
            unplaced.surroundingTextReported(text, 7, 7);
        unplaced.contentTypeChanged(c.purpose, IBUS_INPUT_HINT_NONE);
        if (!c.textFirst)
            unplaced.surroundingTextReported(text, 7, 7);
        EXPECT_EQ(unplaced.report().has_value(), c.held) << c.name;
    }
}

TEST_F(InputMethodServerTest, APasswordFieldWhoseWindowBecomesActiveLaterIsSecureThen)
{
    windows.setActiveWindow(FocusedWindow{7, QStringLiteral("previous"), 1111});
    InProcessIbus::instance().setDesktop(&windows, &accessibility);
    auto application = open(QStringLiteral("QIBusInputContext"));
    application.context->setDocument(QStringLiteral("hunter2"), 7);
    ASSERT_TRUE(waitFor([&] { return application.client->length() == 7; }));

    accessibility.focus(focusOf(AccessibleRole::passwordText, 4242));
    EXPECT_EQ(application.client->isSecureField(), std::nullopt) << "another process's window is active";
    // Another process's focus meanwhile neither stops the looking nor counts.
    accessibility.focus(focusOf(AccessibleRole::other, 99));
    InProcessIbus::instance().clock().advance(InputMethodServer::kActiveWindowRecheck);
    windows.setActiveWindow(FocusedWindow{8, QStringLiteral("app"), 4242});
    InProcessIbus::instance().clock().advance(InputMethodServer::kActiveWindowRecheck);
    EXPECT_EQ(application.client->isSecureField(), true);
    EXPECT_EQ(application.client->length(), std::nullopt);
}

// A Qt 6 password field declares nothing and reports its plain text: only
// its password focus tells. What follows that focus, of another process, of
// an object that takes no text (the frame Qt focuses as its window is
// activated) or of one that could not say what it is, leaves the field
// secret, on Wayland (no active window's process known) and on X11 (its own
// the active one's), and whether it all came before the context's focus-in
// or after. Its application moving to another text object (Tab, which IBus
// never hears of from Qt, whose fields share one input context) does not.
TEST_F(InputMethodServerTest, APasswordFocusCountsUntilItsApplicationMovesToAnotherTextObject)
{
    InProcessIbus::instance().setDesktop(&windows, &accessibility);
    const auto object = [](AccessibleFocus focus, const char *path) {
        focus.objectPath = QString::fromLatin1(path);
        return focus;
    };
    const AccessibleFocus password = object(focusOf(AccessibleRole::passwordText, 4242), "/password");
    const AccessibleFocus itsFrame = object(focusOf(AccessibleRole::other, 4242, {}, false), "/frame");
    const AccessibleFocus itsField = object(focusOf(AccessibleRole::other, 4242), "/field");
    const AccessibleFocus othersField = object(focusOf(AccessibleRole::other, 99), "/field");
    const AccessibleFocus othersPassword = object(focusOf(AccessibleRole::passwordText, 99), "/password");
    const AccessibleFocus cannotTell = object(focusOf(AccessibleRole::unknown, 4242, {}, std::nullopt), "/slow");
    const AccessibleFocus othersCannotTell = object(focusOf(AccessibleRole::unknown, 99, {}, std::nullopt), "/slow");
    const struct {
        const char *name;
        std::vector<AccessibleFocus> after;
        bool secret;
    } cases[] = {
        {"its frame", {itsFrame}, true},
        {"another process's field", {othersField}, true},
        {"another process's password field, then its field", {othersPassword, othersField}, true},
        {"its focus that could not say what it is", {cannotTell}, true},
        {"another process's, a thousand times", std::vector<AccessibleFocus>(1000, othersCannotTell), true},
        {"another field of its own", {itsFrame, othersField, itsField}, false},
    };
    int number = 0;
    for (const bool wayland : {true, false}) {
        windows.setActiveWindow(wayland ? std::nullopt : std::optional(FocusedWindow{7, QStringLiteral("app"), 4242}));
        for (const bool beforeFocusIn : {false, true}) {
            for (const auto &c : cases) {
                const std::string name = std::string(c.name) + (wayland ? ", Wayland" : ", X11")
                                         + (beforeFocusIn ? ", before the focus-in" : "");
                // Nothing the case before told is recent any more.
                InProcessIbus::instance().clock().advance(InputMethodServer::kAccessibleFocusLead * 2);
                IbusTestClient context(InProcessIbus::instance().connection(), QStringLiteral("QIBusInputContext"));
                const auto focuses = [&] {
                    accessibility.focus(password);
                    for (const AccessibleFocus &focus : c.after)
                        accessibility.focus(focus);
                };
                if (beforeFocusIn)
                    focuses();
                context.focusIn();
                TextClient *client = nullptr;
                ASSERT_TRUE(waitFor([&] {
                    client = InProcessIbus::instance().clientOf(context.path());
                    return client && context.engineAskedForText();
                })) << name;
                if (!beforeFocusIn)
                    focuses();
                // A key's answer comes after everything the client sent before
                // it; the daemon passes on no report equal to the one before.
                const QString secret = QStringLiteral("hunter%1").arg(++number);
                context.setDocument(secret, secret.size());
                EXPECT_EQ(context.typeKey(IBUS_KEY_Shift_L, 42), false) << name;
                EXPECT_EQ(client->isSecureField() == true, c.secret) << name;
                EXPECT_EQ(client->length().has_value(), !c.secret) << name << ": the text kept";
                context.focusOut();
            }
        }
    }
}

TEST_F(InputMethodServerTest, ANamelessQtClientIsKnownByItsWindowWhileThatHasTheFocus)
{
    windows.setActiveWindow(FocusedWindow{7, QStringLiteral("konsole"), 4242});
    InProcessIbus::instance().setDesktop(&windows, nullptr);
    auto konsole = open(QStringLiteral("QIBusInputContext"));
    EXPECT_EQ(konsole.client->hostIdentifier().surfaceKey(), "konsole");
    windows.setActiveWindow(FocusedWindow{8, QStringLiteral("dolphin"), 4243});
    EXPECT_EQ(konsole.client->hostIdentifier().surfaceKey(), "unknown:qt") << "another window has the focus now";
    konsole.context->focusOut();

    const int reads = windows.reads;
    auto editor = open(QStringLiteral("gtk3-im:gedit"));
    EXPECT_EQ(editor.client->hostIdentifier().surfaceKey(), "gedit");
    EXPECT_EQ(windows.reads, reads) << "a client that names its application needs no window";
}

TEST_F(InputMethodServerTest, GnomeShellsClientIsKnownByTheApplicationTheAccessibilityBusNames)
{
    InProcessIbus::instance().setDesktop(&windows, &accessibility);
    auto &clock = InProcessIbus::instance().clock();
    // GNOME Shell relays every native Wayland application through one context.
    auto shell = open(QStringLiteral("gnome-shell"));
    EXPECT_EQ(shell.client->hostIdentifier().surfaceKey(), "unknown:gnome-shell") << "nothing names it yet";
    accessibility.focus(focusOf(AccessibleRole::other, 4242, QStringLiteral("gedit")));
    EXPECT_EQ(shell.client->hostIdentifier().surfaceKey(), "gedit");

    // The next application's focus came first; its focus-in follows.
    shell.context->focusOut();
    accessibility.focus(focusOf(AccessibleRole::other, 4343, QStringLiteral("org.gnome.Calculator")));
    clock.advance(std::chrono::milliseconds(20));
    shell.context->focusIn();
    ASSERT_TRUE(waitFor([&] { return log(shell).count(QStringLiteral("activate")) == 2; }));
    EXPECT_EQ(shell.client->hostIdentifier().surfaceKey(), "org.gnome.calculator");

    // An application that says nothing: today's key, never the last one named.
    shell.context->focusOut();
    clock.advance(InputMethodServer::kAccessibleFocusLead + std::chrono::milliseconds(1));
    shell.context->focusIn();
    EXPECT_TRUE(waitFor([&] { return log(shell).count(QStringLiteral("activate")) == 3; }));
    EXPECT_EQ(shell.client->hostIdentifier().surfaceKey(), "unknown:gnome-shell");
    // A focus in the active X11 window is an application with a client of its own.
    windows.setActiveWindow(FocusedWindow{9, QStringLiteral("xterm"), 5151});
    accessibility.focus(focusOf(AccessibleRole::other, 5151, QStringLiteral("xterm")));
    EXPECT_EQ(shell.client->hostIdentifier().surfaceKey(), "unknown:gnome-shell");
}

TEST_F(InputMethodServerTest, AClientInANativeWaylandWindowKnowsItsCaretOnlyWithinThatWindow)
{
    windows.wayland = true;
    InProcessIbus::instance().setDesktop(&windows, nullptr);
    const QRect caret(92, 15, 1, 18);
    const auto caretOf = [&](const QString &clientName) {
        auto application = open(clientName);
        application.context->setCursorLocation(caret);
        waitFor([&] { return application.client->caretRectangle().has_value(); });
        const std::optional<CaretRectangle> reported = application.client->caretRectangle();
        application.context->focusOut();
        return reported;
    };
    // No application's X11 window has the focus: a Qt window on Wayland.
    EXPECT_EQ(caretOf(QStringLiteral("QIBusInputContext")), (CaretRectangle{caret, false, true}));
    // GNOME Shell places its clients' carets on the screen.
    EXPECT_EQ(caretOf(QStringLiteral("gnome-shell")), (CaretRectangle{caret, false, false}));
    // An X11 application under XWayland reports screen coordinates.
    windows.setActiveWindow(FocusedWindow{7, QStringLiteral("konsole"), 4242});
    EXPECT_EQ(caretOf(QStringLiteral("QIBusInputContext")), (CaretRectangle{caret, false, false}));
    windows.setActiveWindow(std::nullopt);
    windows.wayland = false;
    EXPECT_EQ(caretOf(QStringLiteral("QIBusInputContext")), (CaretRectangle{caret, false, false})) << "an X11 desktop";
}

TEST_F(InputMethodServerTest, AnXimClientsSpotIsACaretPanelsCanStandBeside)
{
    // The daemon's XIM server passes on the spot an XIM client sets (xterm:
    // where its cursor's baseline starts), with no size.
    auto terminal = open(QStringLiteral("xim"));
    terminal.context->setCursorLocation(QRect(39, 14, 0, 0));
    EXPECT_TRUE(waitFor([&] { return terminal.client->caretRectangle().has_value(); }));
    EXPECT_EQ(terminal.client->caretRectangle(), (CaretRectangle{QRect(39, 14, 1, 1), false}));
    terminal.context->focusOut();
}

TEST_F(InputMethodServerTest, GtkAndQtClientsGiveTheSameUtf16Caret)
{
    for (const char *name : {"gtk3-im:gedit", "QIBusInputContext"}) {
        auto application = open(QString::fromLatin1(name));
        application.context->setDocument(QStringLiteral("\U0001F600ab"), 4); // GTK says 3, Qt says 4
        EXPECT_TRUE(waitFor([&] { return application.client->selectedRange() == TextRange{4, 0}; })) << name;
        EXPECT_EQ(application.client->substring({0, 2}), QStringLiteral("\U0001F600")) << name;
        application.context->focusOut();
    }
}

// GTK's entries report the caret alone whatever is selected; the
// accessibility bus tells the selection, which counts only where it is tied
// to the report and nothing changed before its answer came.
TEST_F(InputMethodServerTest, ASelectionTheReportHidesIsReadFromTheAccessibilityBusWhereItTiesToTheReport)
{
    using namespace std::chrono_literals;
    windows.setActiveWindow(FocusedWindow{7, QStringLiteral("app"), 4242});
    InProcessIbus::instance().setDesktop(&windows, &accessibility);
    enum class Answer { selection, noSelection, caretMovedSince, otherText, none };
    // Where the field may hold a selection that could not be read, its report
    // no longer shows what a conversion would act on.
    enum class Shows { selection, report, movedCaret, nothing };
    const struct {
        const char *name;
        Answer answer;
        bool keyPassedMeanwhile;
        Shows shows;
    } cases[] = {
        {"tied", Answer::selection, false, Shows::selection},
        {"no selection", Answer::noSelection, false, Shows::report},
        // The field applied a key after it reported (GTK queues keys).
        {"a caret the report is older than", Answer::caretMovedSince, false, Shows::movedCaret},
        {"other text", Answer::otherText, false, Shows::nothing},
        {"no answer in time", Answer::none, false, Shows::nothing},
        {"a key passed before the answer", Answer::selection, true, Shows::nothing},
    };
    QChar last = u'a';
    for (const auto &c : cases) {
        // The daemon passes on no report equal to the one before.
        const QString field = QStringLiteral("abc ni hao xy") + last;
        last = QChar(last.unicode() + 1);
        accessibility.readings.clear();
        auto entry = open(QStringLiteral("gtk3-im:gtk3_field_app"));
        accessibility.focus({AccessibleRole::other, true, 4242, QStringLiteral("app"), QStringLiteral(":1.7"), QStringLiteral("/org/a11y/atspi/accessible/4")});
        entry.context->setDocument(field, 10);
        ASSERT_TRUE(waitFor([&] { return entry.client->substring({0, 14}) == field; })) << c.name;

        EXPECT_TRUE(entry.client->revealUnreportedSelection(50ms)) << c.name;
        ASSERT_EQ(accessibility.readings.size(), 1u) << c.name;
        EXPECT_EQ(accessibility.readings[0].focus.objectPath, QStringLiteral("/org/a11y/atspi/accessible/4")) << c.name;
        // Far enough to read the whole report wherever the caret went.
        EXPECT_EQ(accessibility.readings[0].span.before, 14) << c.name;
        EXPECT_EQ(accessibility.readings[0].span.after, 14) << c.name;
        if (c.keyPassedMeanwhile)
            entry.client->keyPassed(letterKey(u'x'));
        if (c.answer == Answer::none)
            accessibility.answerSelection(std::nullopt);
        else if (c.answer == Answer::noSelection || c.answer == Answer::caretMovedSince) {
            const qint64 caret = c.answer == Answer::noSelection ? 10 : 7;
            accessibility.answerSelection(AccessibleTextSelection{caret, caret, caret, 0, field, 14, true});
        }
        else
            accessibility.answerSelection(AccessibleTextSelection{
                10, 4, 10, 0, c.answer == Answer::otherText ? QStringLiteral("abc ni hau xyz") : field});
        if (c.shows == Shows::selection) {
            EXPECT_EQ(entry.client->selectedRange(), (TextRange{4, 6})) << c.name;
            EXPECT_EQ(entry.client->substring({4, 6}), QStringLiteral("ni hao")) << c.name;
            // Back from a focus change the field shows what it reported, not
            // a selection it may have lost meanwhile.
            const int requests = entry.context->surroundingRequests();
            entry.context->focusOut();
            entry.context->focusIn();
            EXPECT_TRUE(waitFor([&] { return entry.context->surroundingRequests() > requests; })) << c.name;
            InProcessIbus::instance().clock().advance(FieldLedger::kSilenceMeansUnchanged);
            EXPECT_TRUE(waitFor([&] { return entry.client->length().has_value(); })) << c.name;
            EXPECT_EQ(entry.client->selectedRange(), (TextRange{10, 0})) << c.name;
        } else if (c.shows == Shows::report || c.shows == Shows::movedCaret) {
            EXPECT_EQ(entry.client->selectedRange(), (TextRange{c.shows == Shows::report ? 10 : 7, 0})) << c.name;
            EXPECT_EQ(entry.client->substring({0, 14}), field) << c.name;
        } else {
            EXPECT_EQ(entry.client->length(), std::nullopt) << c.name;
        }
        entry.context->focusOut();
    }

    const QString field = QStringLiteral("def ni hao xyz");
    // Nothing is asked where the report shows the selection, where the
    // toolkit reports its own (Qt), or where the focus is another process's
    // (its PRIMARY selection is asked then: below).
    accessibility.readings.clear();
    auto view = open(QStringLiteral("gtk3-im:gedit"));
    accessibility.focus({AccessibleRole::other, true, 4242, QStringLiteral("app"), QStringLiteral(":1.7"), QStringLiteral("/a")});
    view.context->setDocument(field, 10, 4);
    ASSERT_TRUE(waitFor([&] { return view.client->selectedRange() == TextRange{4, 6}; }));
    EXPECT_FALSE(view.client->revealUnreportedSelection(50ms));
    view.context->focusOut();
    auto qt = open(QStringLiteral("QIBusInputContext"));
    accessibility.focus({AccessibleRole::other, true, 4242, QStringLiteral("app"), QStringLiteral(":1.7"), QStringLiteral("/a")});
    qt.context->setDocument(field, 10);
    ASSERT_TRUE(waitFor([&] { return qt.client->selectedRange() == TextRange{10, 0}; }));
    EXPECT_FALSE(qt.client->revealUnreportedSelection(50ms));
    qt.context->focusOut();
    auto elsewhere = open(QStringLiteral("gtk3-im:gtk3_field_app"));
    accessibility.focus({AccessibleRole::other, true, 99, QStringLiteral("other"), QStringLiteral(":1.9"), QStringLiteral("/a")});
    elsewhere.context->setDocument(QStringLiteral("ghi ni hao xyz"), 10);
    ASSERT_TRUE(waitFor([&] { return elsewhere.client->selectedRange() == TextRange{10, 0}; }));
    EXPECT_TRUE(elsewhere.client->revealUnreportedSelection(50ms));
    EXPECT_TRUE(windows.primaryAsked());
    windows.answerPrimary(std::nullopt);
    elsewhere.context->focusOut();
    EXPECT_TRUE(accessibility.readings.empty());
}

// A click into a browser's field that has the accessibility focus already
// brings a focus-in but nothing on the bus: the focus the bus told last
// still holds, however long ago, until the bus says it moved.
TEST_F(InputMethodServerTest, AFieldFocusedAgainKeepsTheAccessibilityFocusTheBusToldLast)
{
    using namespace std::chrono_literals;
    windows.setActiveWindow(FocusedWindow{7, QStringLiteral("app"), 4242});
    InProcessIbus::instance().setDesktop(&windows, &accessibility);
    accessibility.readings.clear();
    auto entry = open(QStringLiteral("gtk3-im:gtk3_field_app"));
    accessibility.focus({AccessibleRole::other, true, 4242, QStringLiteral("app"), QStringLiteral(":1.7"), QStringLiteral("/f")});
    InProcessIbus::instance().clock().advance(InputMethodServer::kAccessibleFocusLead * 2);
    for (const QString &text : {QStringLiteral("abc ni hao"), QStringLiteral("abc ni haw")}) {
        entry.context->focusOut();
        entry.context->focusIn();
        entry.context->setDocument(text, 10);
        ASSERT_TRUE(waitFor([&] { return entry.client->substring({0, 10}) == text; }));
        accessibility.readings.clear();
        EXPECT_TRUE(entry.client->revealUnreportedSelection(50ms)) << text.toStdString();
        ASSERT_EQ(accessibility.readings.size(), 1u) << "asked over the bus, where the field is";
        EXPECT_EQ(accessibility.readings[0].focus.objectPath, QStringLiteral("/f"));
        accessibility.answerSelection(std::nullopt);
    }
    entry.context->focusOut();
}

// An entry whose application is not on the accessibility bus (started
// without its bridge): the PRIMARY selection, which the application owns
// while it holds a selection and which holds its text, tells the selection
// the report hides, where it was taken after the field got the focus (a
// selection taken before is another widget's). Where it cannot (the text
// elsewhere or on both sides of the caret, no answer), the report no longer
// shows what a conversion would act on.
TEST_F(InputMethodServerTest, ASelectionTheReportHidesIsToldByThePrimarySelectionWithoutTheAccessibilityBus)
{
    using namespace std::chrono_literals;
    windows.setActiveWindow(FocusedWindow{7, QStringLiteral("app"), 4242});
    InProcessIbus::instance().setDesktop(&windows, &accessibility);
    const struct {
        const char *name;
        QString field;
        qint64 cursor;
        std::optional<PrimarySelection> primary;
        // Nothing: the report no longer shows the field.
        std::optional<TextRange> shows;
    } cases[] = {
        {"no selection in the application (none owned, or its text refused)", QStringLiteral("xyz ni xyz"), 10,
         PrimarySelection{false, std::nullopt, std::nullopt}, TextRange{10, 0}},
        {"the selection before the caret", QStringLiteral("xyz ni xya"), 10,
         PrimarySelection{true, QStringLiteral("xya"), 200}, TextRange{7, 3}},
        {"the selection after the caret", QStringLiteral("xyz ni xyb"), 0,
         PrimarySelection{true, QStringLiteral("xyz ni"), 200}, TextRange{0, 6}},
        {"taken before the focus came (another entry's)", QStringLiteral("xyz ni xyf"), 10,
         PrimarySelection{true, QStringLiteral("xyf"), 100}, TextRange{10, 0}},
        {"no time told", QStringLiteral("xyz ni xyg"), 10, PrimarySelection{true, QStringLiteral("xyg"), std::nullopt}, TextRange{10, 0}},
        {"the text elsewhere (another widget's)", QStringLiteral("xyz ni xyc"), 10,
         PrimarySelection{true, QStringLiteral("ni"), 200}, std::nullopt},
        {"the text on both sides", QStringLiteral("abab"), 2, PrimarySelection{true, QStringLiteral("ab"), 200}, std::nullopt},
        {"owned, its text not given", QStringLiteral("xyz ni xyd"), 10, PrimarySelection{true, std::nullopt, std::nullopt}, std::nullopt},
        {"no answer", QStringLiteral("xyz ni xye"), 10, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        auto entry = open(QStringLiteral("gtk3-im:gtk3_field_app"));
        // As the field got the focus, another entry of the window held a selection.
        ASSERT_TRUE(windows.primaryAsked()) << c.name;
        windows.answerPrimary(PrimarySelection{true, QStringLiteral("elsewhere"), 100});
        entry.context->setDocument(c.field, c.cursor);
        ASSERT_TRUE(waitFor([&] { return entry.client->substring({0, c.field.size()}) == c.field; })) << c.name;
        std::optional<bool> outcome;
        const std::optional<TextChangeWait> reveal = entry.client->revealUnreportedSelection(50ms);
        ASSERT_TRUE(reveal) << c.name;
        awaited(*reveal).then([&outcome](bool shown) { outcome = shown; });
        ASSERT_TRUE(windows.primaryAsked()) << c.name;
        windows.answerPrimary(c.primary);
        EXPECT_TRUE(waitFor([&] { return outcome.has_value(); })) << c.name;
        EXPECT_EQ(outcome, c.shows && c.shows->length > 0) << c.name;
        EXPECT_EQ(entry.client->selectedRange(), c.shows) << c.name;
        entry.context->focusOut();
    }
    EXPECT_TRUE(accessibility.readings.empty()) << "the accessibility bus has no focus to ask";
}

// Chromium reports no text, and Firefox none after our first write in a
// window: the selection their accessible text shows counts alone once two
// readings a moment apart agree and nothing changed meanwhile; it is written
// by a commit over it alone, and read back from the bus.
TEST_F(InputMethodServerTest, AFieldThatReportsNoTextIsReadAndReadBackOverTheAccessibilityBusAlone)
{
    using namespace std::chrono_literals;
    ManualClock &clock = InProcessIbus::instance().clock();
    windows.setActiveWindow(FocusedWindow{7, QStringLiteral("chromium"), 4242});
    InProcessIbus::instance().setDesktop(&windows, &accessibility);
    const QString field = QStringLiteral("abc ni hao xyz");
    const AccessibleTextSelection selected{10, 4, 10, 0, field, 14, true};
    // The bus still one Shift+Left behind.
    const AccessibleTextSelection behind{10, 5, 10, 0, field, 14, true};
    AccessibleTextSelection notEditable = selected;
    notEditable.editableFocused = false;
    const AccessibleTextSelection caretAlone{10, 10, 10, 0, field, 14, true};
    // Chromium offers no surrounding text; Firefox offers it but stays silent.
    const auto browser = [&](bool offersSurroundingText = false) {
        accessibility.readings.clear();
        auto application = open(QStringLiteral("gtk3-im:chromium"));
        if (!offersSurroundingText)
            application.context->setCapabilities(IBUS_CAP_FOCUS | IBUS_CAP_PREEDIT_TEXT);
        accessibility.focus({AccessibleRole::other, true, 4242, QStringLiteral("chromium"), QStringLiteral(":1.7"), QStringLiteral("/input")});
        return application;
    };
    // Answers the readings one after the other, each taken
    // kAccessibleSettle after the one before; the wait's outcome.
    const auto answer = [&](std::optional<bool> &outcome,
                            const std::vector<std::optional<AccessibleTextSelection>> &answers,
                            const std::function<void(size_t)> &before = {}) {
        for (size_t i = 0; i < answers.size() && !outcome; ++i) {
            if (before)
                before(i);
            if (!waitFor([&] { return !accessibility.readings.empty(); }))
                return;
            accessibility.answerSelection(answers[i]);
            clock.advance(IbusTextClient::kAccessibleSettle);
        }
        clock.advance(IbusTextClient::kAccessibleSelectionDeadline);
        waitFor([&] { return outcome.has_value(); });
    };

    enum class Meanwhile { nothing, keyPassed, reported };
    const struct {
        const char *name;
        std::vector<std::optional<AccessibleTextSelection>> answers;
        Meanwhile meanwhile;
        bool shown;
    } cases[] = {
        {"the same twice", {selected, selected}, Meanwhile::nothing, true},
        {"catching up, then the same twice", {behind, selected, selected}, Meanwhile::nothing, true},
        {"a key passed between the readings", {selected, selected}, Meanwhile::keyPassed, false},
        {"the field reported its text meanwhile", {selected, selected}, Meanwhile::reported, false},
        {"not an editable object with the focus", {notEditable}, Meanwhile::nothing, false},
        {"the caret alone", {caretAlone, caretAlone}, Meanwhile::nothing, true},
        {"no answer", {std::nullopt}, Meanwhile::nothing, false},
    };
    for (const auto &c : cases) {
        auto application = browser(c.meanwhile == Meanwhile::reported);
        std::optional<bool> outcome;
        const std::optional<TextChangeWait> reveal = application.client->revealUnreportedSelection(50ms);
        ASSERT_TRUE(reveal) << c.name;
        awaited(*reveal).then([&outcome](bool shown) { outcome = shown; });
        ASSERT_EQ(accessibility.readings.size(), 1u) << c.name;
        EXPECT_EQ(accessibility.readings[0].span.before, IbusTextClient::kAccessibleContext) << c.name;
        answer(outcome, c.answers, [&](size_t i) {
            if (i != 1)
                return;
            if (c.meanwhile == Meanwhile::keyPassed)
                application.client->keyPassed(letterKey(u'x'));
            if (c.meanwhile == Meanwhile::reported) {
                application.context->setDocument(QStringLiteral("abc"), 3);
                waitFor([&] { return application.client->length().has_value(); });
            }
        });
        EXPECT_EQ(outcome, c.shown) << c.name;
        if (c.meanwhile != Meanwhile::reported) {
            EXPECT_EQ(application.client->offersText(), c.shown) << c.name;
        }
        if (c.shown) {
            const TextRange shown = c.answers.back()->selectionStart == 10 ? TextRange{10, 0} : TextRange{4, 6};
            EXPECT_EQ(application.client->selectedRange(), shown) << c.name;
            EXPECT_EQ(application.client->substring({0, 14}), field) << c.name;
        }
        application.context->focusOut();
    }

    // Back from a focus change, the field shows nothing it never reported
    // (its selection may be gone by then).
    {
        auto application = browser(true);
        std::optional<bool> outcome;
        const std::optional<TextChangeWait> reveal = application.client->revealUnreportedSelection(50ms);
        ASSERT_TRUE(reveal);
        awaited(*reveal).then([&outcome](bool shown) { outcome = shown; });
        answer(outcome, {selected, selected});
        ASSERT_EQ(outcome, true);
        const int requests = application.context->surroundingRequests();
        application.context->focusOut();
        application.context->focusIn();
        EXPECT_TRUE(waitFor([&] { return application.context->surroundingRequests() > requests; }));
        clock.advance(FieldLedger::kSilenceMeansUnchanged);
        EXPECT_FALSE(application.client->selectedRange());
        EXPECT_FALSE(application.client->offersText());
        application.context->focusOut();
    }

    // Nothing is asked of a password field, the active window's process
    // known or not (a native Wayland window, no X display). A role the focus
    // event could not tell is left to the reading, which asks it first.
    for (const bool knownWindow : {true, false}) {
        windows.setActiveWindow(knownWindow ? std::optional(FocusedWindow{7, QStringLiteral("chromium"), 4242}) : std::nullopt);
        for (const AccessibleRole role : {AccessibleRole::passwordText, AccessibleRole::unknown}) {
            auto application = browser();
            accessibility.focus({role, true, 4242, QStringLiteral("chromium"), QStringLiteral(":1.7"), QStringLiteral("/input")});
            const bool asked = application.client->revealUnreportedSelection(50ms).has_value();
            EXPECT_EQ(asked, role == AccessibleRole::unknown) << rawValue(role).toStdString();
            EXPECT_EQ(accessibility.readings.size(), asked ? 1u : 0u) << rawValue(role).toStdString();
            application.context->focusOut();
        }
    }
    windows.setActiveWindow(FocusedWindow{7, QStringLiteral("chromium"), 4242});

    // The commit goes over the selection alone, and the field is read back
    // from where the first reading began, as far as either text reaches.
    const QString converted = QStringLiteral("你好");
    const AccessibleTextSelection written{6, 6, 6, 0, QStringLiteral("abc 你好 xyz"), 10, true};
    const AccessibleTextSelection doubled{8, 8, 8, 0, QStringLiteral("abc 你好你好 xyz"), 12, true};
    const AccessibleTextSelection caretElsewhere{10, 10, 10, 0, QStringLiteral("abc 你好 xyz"), 10, true};
    const struct {
        const char *name;
        std::vector<std::optional<AccessibleTextSelection>> answers;
        bool reported;
        QString shows;
    } readBacks[] = {
        {"written once the bus caught up", {selected, written}, true, QStringLiteral("abc 你好 xyz")},
        {"other text: shown, for the write to be judged", {doubled}, true, QStringLiteral("abc 你好你好 xyz")},
        {"the caret elsewhere: neither way", {caretElsewhere, caretElsewhere, caretElsewhere}, false, QString()},
        {"never caught up", {selected, selected, selected}, false, QString()},
    };
    for (const auto &c : readBacks) {
        auto application = browser();
        std::optional<bool> outcome;
        const std::optional<TextChangeWait> reveal = application.client->revealUnreportedSelection(50ms);
        ASSERT_TRUE(reveal) << c.name;
        awaited(*reveal).then([&outcome](bool shown) { outcome = shown; });
        answer(outcome, {selected, selected});
        ASSERT_EQ(outcome, true) << c.name;

        EXPECT_EQ(application.client->insertText(converted, TextRange{4, 6}), TextInsertResult::sent) << c.name;
        EXPECT_EQ(application.client->insertText(converted, TextRange{4, 6}), TextInsertResult::rangeRefused)
            << c.name << ": one commit over the selection";
        ASSERT_TRUE(waitFor([&] { return application.context->commits() == QStringList{converted}; })) << c.name;
        EXPECT_TRUE(application.context->deletions().isEmpty()) << c.name;

        std::optional<bool> readBack;
        awaited(application.client->textChanged(100ms)).then([&readBack](bool reported) { readBack = reported; });
        ASSERT_TRUE(waitFor([&] { return !accessibility.readings.empty(); })) << c.name;
        EXPECT_EQ(accessibility.readings[0].range, (std::pair<qint64, qint64>{0, 14})) << c.name;
        answer(readBack, c.answers);
        EXPECT_EQ(readBack, c.reported) << c.name;
        if (c.reported)
            EXPECT_EQ(application.client->substring({0, c.shows.size()}), c.shows) << c.name;
        else
            EXPECT_FALSE(application.client->selectedRange()) << c.name;
        application.context->focusOut();
    }

    // At the caret alone, the range around the caret is deleted and
    // committed over, and read back as written over that range; one away
    // from the caret is refused.
    {
        auto application = browser();
        std::optional<bool> outcome;
        const std::optional<TextChangeWait> reveal = application.client->revealUnreportedSelection(50ms);
        ASSERT_TRUE(reveal);
        awaited(*reveal).then([&outcome](bool shown) { outcome = shown; });
        answer(outcome, {caretAlone, caretAlone});
        ASSERT_EQ(outcome, true);
        EXPECT_TRUE(application.client->readsOverAccessibility());
        EXPECT_EQ(application.client->insertText(converted, TextRange{0, 3}), TextInsertResult::rangeRefused);
        EXPECT_EQ(application.client->insertText(converted, TextRange{4, 6}), TextInsertResult::sent);
        ASSERT_TRUE(waitFor([&] { return application.context->commits() == QStringList{converted}; }));
        EXPECT_EQ(application.context->deletions().size(), 1);
        std::optional<bool> readBack;
        awaited(application.client->textChanged(100ms)).then([&readBack](bool reported) { readBack = reported; });
        answer(readBack, {written});
        EXPECT_EQ(readBack, true);
        EXPECT_EQ(application.client->substring({0, 10}), QStringLiteral("abc 你好 xyz"));
        application.context->focusOut();
    }
}

// The engine's answers leave with a flush of its connection: the wait ends
// true once they have been written, well before its deadline; a client that
// no engine reaches any more has nothing to wait for.
TEST_F(InputMethodServerTest, AnswersSentEndsOnceTheEnginesConnectionHasWrittenThem)
{
    auto application = open(QStringLiteral("gtk3-im:gedit"));
    EXPECT_EQ(application.context->processKey(IBUS_KEY_F20, 190), true);
    std::optional<bool> sent;
    awaited(application.client->answersSent(std::chrono::minutes(1))).then([&sent](bool written) { sent = written; });
    ASSERT_TRUE(waitFor([&] { return sent.has_value(); }));
    EXPECT_EQ(sent, true);

    application.context->focusOut();
    ASSERT_TRUE(waitFor([&] { return log(application).contains(QStringLiteral("deactivate")); }));
    std::optional<bool> unreachable;
    awaited(application.client->answersSent(std::chrono::minutes(1))).then([&unreachable](bool written) {
        unreachable = written;
    });
    ASSERT_TRUE(waitFor([&] { return unreachable.has_value(); }));
    EXPECT_EQ(unreachable, false);
}

} // namespace
} // namespace quill::test
