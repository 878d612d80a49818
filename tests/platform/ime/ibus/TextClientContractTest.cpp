// One contract for every text client: the fake the controller tests use and
// the IBus client, driven through a private daemon by a libibus client.

#include "tests/platform/ime/ibus/InProcessIbus.h"

#include "tests/support/ime/FakeTextClient.h"

#include <QCoroTask>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace quill::test {
namespace {

// Holds two text clients to one set of expectations. Each test shapes a text field through a Host,
// writes or reads through that host's TextClient, and then compares the client's reads with what
// the field itself shows. The fake host runs on virtual time it owns, while the IBus host waits on
// the shared in-process instance. The IBus host's setters that change text, caret or purpose wait
// until the client has caught up, so a test can read straight after them. Writes are coroutines,
// and the fixture's finish() turns the host's loop until they end.
const QString kClientName = QStringLiteral("gtk3-im:gedit");

// The application side of a text client under test.
class Host {
public:
    virtual ~Host() = default;
    virtual TextClient &client() = 0;
    virtual ManualClock &clock() = 0;
    // The field shows `text` with the caret at `cursor` (and the selection's
    // other end at `anchor`); returns once the client has heard of it.
    virtual void show(const QString &text, qint64 cursor, std::optional<qint64> anchor = std::nullopt) = 0;
    // The field stops offering its text.
    virtual void withdrawText() = 0;
    // The field stops reporting anything.
    virtual void fallSilent() = 0;
    // As GTK 3: forwarded keys wait for a later turn of the field's event
    // loop, commits land at once, and the field reports only when asked.
    virtual void queueKeys() = 0;
    virtual void setCaret(QRect rect) = 0;
    virtual void setPurpose(std::optional<InputPurpose> purpose) = 0;
    // What the field shows now.
    virtual std::optional<SurroundingText> field() const = 0;
    // Runs the event loop and due virtual time until `done` holds.
    virtual bool waitFor(const std::function<bool()> &done) = 0;
};

class FakeHost final : public Host {
public:
    // The same name the IBus application is opened with, so the identifier test can expect equal
    // answers from both clients.
    FakeHost() { m_client.setBundleIdentifier(kClientName); }
    TextClient &client() override { return m_client; }
    ManualClock &clock() override { return m_clock; }
    void show(const QString &text, qint64 cursor, std::optional<qint64> anchor) override { m_client.setDocument(text, cursor, anchor); }
    void withdrawText() override { m_client.clearDocument(); }
    void fallSilent() override {}
    void queueKeys() override
    {
        // The 1 ms given here has to stay within the ten virtual milliseconds waitFor() advances
        // at most, or queued keys would not land during one wait.
        m_client.setKeyMode(FakeTextClient::KeyMode::queue, 1ms);
        m_client.setReportMode(FakeTextClient::ReportMode::onRequest);
    }
    void setCaret(QRect rect) override { m_client.setCaretRectangle(rect); }
    void setPurpose(std::optional<InputPurpose> purpose) override { m_client.setInputPurpose(purpose); }
    std::optional<SurroundingText> field() const override { return m_client.document(); }
    // The field's own work runs within a few virtual milliseconds.
    bool waitFor(const std::function<bool()> &done) override
    {
        // Work that is already due runs first, so a condition that needs no time to pass is met
        // without moving the clock.
        m_clock.runDue();
        // Stops at the first millisecond at which the condition holds, so deadlines under test are
        // not used up needlessly.
        for (int step = 0; step < 10 && !done(); ++step)
            m_clock.advance(1ms);
        // Asks once more because the loop ends after its tenth step without looking at the result.
        // The condition may thus be called again after it held, so it must have no side effects.
        return done();
    }

private:
    // Declared before the client, which is built on it and must be destroyed first.
    ManualClock m_clock;
    FakeTextClient m_client{m_clock};
};

class IbusHost final : public Host {
public:
    IbusHost() : m_application(InProcessIbus::instance().openApplication(kClientName)) {}
    // The IBus instance is shared between tests, so the context gives up the focus before the next
    // test opens its own. The context may be null if opening failed.
    ~IbusHost() override
    {
        if (m_application.context)
            m_application.context->focusOut();
    }
    // client() dereferences this pointer, so SetUp() checks it before any test can call it.
    bool isReady() const { return m_application.client != nullptr; }
    TextClient &client() override { return *m_application.client; }
    ManualClock &clock() override { return InProcessIbus::instance().clock(); }
    void show(const QString &text, qint64 cursor, std::optional<qint64> anchor) override
    {
        m_application.context->setDocument(text, cursor, anchor);
        // The selection starts at the smaller end whichever way it was made: cursor 5 with anchor
        // 2 gives {2, 3}, and cursor 5 without an anchor gives {5, 0}.
        const TextRange selection{std::min(cursor, anchor.value_or(cursor)), std::abs(cursor - anchor.value_or(cursor))};
        // Waits for text and selection together. A test may show the same text again with another
        // caret, and the text alone would then match the earlier report.
        EXPECT_TRUE(waitFor([&] {
            return client().substring({0, text.size()}) == text && client().selectedRange() == selection;
        }));
    }
    void withdrawText() override
    {
        // The capabilities are replaced by a set without surrounding text, which is how an IBus
        // client says it no longer offers any.
        m_application.context->setCapabilities(IBUS_CAP_FOCUS | IBUS_CAP_PREEDIT_TEXT);
        // Holds for an absent length only; an empty text would have the length 0 and keep this
        // waiting.
        EXPECT_TRUE(waitFor([&] { return !client().length(); }));
    }
    void fallSilent() override { m_application.context->setReportsText(false); }
    void queueKeys() override { m_application.context->setQueuesForwardedKeys(true); }
    void setCaret(QRect rect) override
    {
        m_application.context->setCursorLocation(rect);
        // Compares the rectangle alone and leaves the other member of the answer for the test to
        // judge.
        EXPECT_TRUE(waitFor([&] { return client().caretRectangle() && client().caretRectangle()->rect == rect; }));
    }
    void setPurpose(std::optional<InputPurpose> purpose) override
    {
        // Purposes go over by number, so the values of InputPurpose have to match those of IBus.
        // No purpose is sent as free-form.
        m_application.context->setContentType(purpose ? guint(*purpose) : guint(IBUS_INPUT_PURPOSE_FREE_FORM), IBUS_INPUT_HINT_NONE);
        // For free-form this waits until the client answers nullopt: it has to read that purpose
        // as nothing declared.
        EXPECT_TRUE(waitFor([&] { return client().inputPurpose() == purpose; }));
    }
    std::optional<SurroundingText> field() const override { return m_application.context->document(); }
    bool waitFor(const std::function<bool()> &done) override { return InProcessIbus::instance().waitFor(done); }

private:
    InProcessIbus::Application m_application;
};

// SetUp() and the suite's name generator both take whatever is not `fake` for `ibus`, so a third
// value needs a branch in each.
enum class Implementation { fake, ibus };

class TextClientContractTest : public ::testing::TestWithParam<Implementation> {
protected:
    void SetUp() override
    {
        if (GetParam() == Implementation::fake) {
            m_host = std::make_unique<FakeHost>();
            return;
        }
        // Kept as the concrete type until it is checked, since isReady() is not part of Host.
        auto ibus = std::make_unique<IbusHost>();
        // A fatal failure here makes GoogleTest skip the test body, which would otherwise use a
        // null m_host.
        ASSERT_TRUE(ibus->isReady()) << "the engine never took the input context";
        m_host = std::move(ibus);
    }

    TextClient &client() { return m_host->client(); }
    Host &host() { return *m_host; }

    // Runs `task` to its end on the host's loop.
    template<class T>
    std::optional<T> finish(QCoro::Task<T> task)
    {
        // Stays empty if the host gave up before the task ended, so comparing the result with true
        // fails both for that and for a task that returned false.
        std::optional<T> outcome;
        task.then([&outcome](T value) { outcome = std::move(value); });
        host().waitFor([&] { return outcome.has_value(); });
        return outcome;
    }

    // Asks the host's field and not the client, so a write the client merely believes in does not
    // pass.
    void expectField(const QString &text, qint64 cursor)
    {
        EXPECT_TRUE(host().waitFor([&] { return host().field() && host().field()->text() == text; }))
            << (host().field() ? host().field()->text().toStdString() : "no text");
        EXPECT_EQ(host().field()->cursor(), cursor);
    }

    std::unique_ptr<Host> m_host;
};

// The pointer is used after the coroutine suspends, so the client has to outlive the task.
QCoro::Task<bool> awaitReport(TextClient *client, std::chrono::milliseconds deadline)
{
    co_return co_await client->textChanged(deadline);
}

// Text and range are taken by value: they live in the coroutine's frame, where references to the
// caller's temporaries would dangle once it suspends.
QCoro::Task<bool> writeThenAwaitReport(TextClient *client, QString text, std::optional<TextRange> range)
{
    // A refused write ends at once with false, so true means both that the write was sent and that
    // a report followed.
    if (client->insertText(text, range) != TextInsertResult::sent)
        co_return false;
    co_return co_await client->textChanged(2s);
}

TEST_P(TextClientContractTest, ReadsTheReportedWindowInUtf16Units)
{
    // The emoji takes two UTF-16 units, at 6 and 7, so "ni hao" starts at 9 and the text is 15
    // long.
    host().show(QStringLiteral("héllo \U0001F600 ni hao"), 15);
    EXPECT_EQ(client().length(), 15);
    EXPECT_EQ(client().selectedRange(), (TextRange{15, 0}));
    EXPECT_EQ(client().substring({9, 6}), QStringLiteral("ni hao"));
    EXPECT_EQ(client().substring({6, 2}), QStringLiteral("\U0001F600"));
    EXPECT_EQ(client().substring({10, 6}), std::nullopt) << "reaches past the window";
    EXPECT_EQ(client().markedRange(), std::nullopt);

    host().show(QStringLiteral("abcdef"), 5, 2);
    EXPECT_EQ(client().selectedRange(), (TextRange{2, 3}));
}

TEST_P(TextClientContractTest, ReplacesTheTextBeforeTheCaretAndReadsTheHostBack)
{
    host().show(QStringLiteral("say ni hao"), 10);
    EXPECT_EQ(finish(writeThenAwaitReport(&client(), QStringLiteral("你好"), TextRange{4, 6})), true);
    expectField(QStringLiteral("say 你好"), 6);
    EXPECT_EQ(client().substring({4, 2}), QStringLiteral("你好"));
    EXPECT_EQ(client().selectedRange(), (TextRange{6, 0}));
}

TEST_P(TextClientContractTest, ReplacesRangesTouchingTheCaretAndTheSelectionItself)
{
    // "two" lies at 4 to 6 and the text is 13 long. With the caret at 7, {7, 6} takes " three" and
    // {4, 9} takes "two three".
    const QString text = QStringLiteral("one two three");
    const struct {
        qint64 cursor;
        qint64 anchor;
        std::optional<TextRange> range;
        const char16_t *field;
        qint64 fieldCursor;
    } cases[] = {
        {7, 7, TextRange{4, 3}, u"one 2 three", 5},   // ends at the caret
        {7, 7, TextRange{7, 6}, u"one two2", 8},      // starts at it
        {7, 7, TextRange{4, 9}, u"one 2", 5},         // holds it
        {7, 7, std::nullopt, u"one two2 three", 8},   // inserted at it
        {7, 4, TextRange{4, 3}, u"one 2 three", 5},   // the selection
        {7, 4, std::nullopt, u"one 2 three", 5},      // the selection, unnamed
    };
    for (const auto &c : cases) {
        host().show(text, c.cursor, c.anchor);
        EXPECT_EQ(finish(writeThenAwaitReport(&client(), QStringLiteral("2"), c.range)), true);
        expectField(QString::fromUtf16(c.field), c.fieldCursor);
    }
}

TEST_P(TextClientContractTest, RefusesRangesAwayFromTheCaretAndLeavesTheFieldAlone)
{
    host().show(QStringLiteral("one two three"), 7, 4);
    // The same range is accepted in the table above with a bare caret at 7; here "two" is selected
    // and the range goes beyond it.
    EXPECT_EQ(client().insertText(QStringLiteral("x"), TextRange{4, 9}), TextInsertResult::rangeRefused) << "selection plus more";
    host().show(QStringLiteral("one two three"), 13);
    // The first two end at 3 and 7, short of the caret at 13. The last holds the caret but runs to
    // 19, past the end of the text.
    for (const TextRange range : {TextRange{0, 3}, TextRange{4, 3}, TextRange{10, 9}})
        EXPECT_EQ(client().insertText(QStringLiteral("x"), range), TextInsertResult::rangeRefused);
    // Whatever the client sent reaches the field before a later commit: once
    // that arrives, the field shows nothing else.
    EXPECT_EQ(client().insertText(QStringLiteral("!"), std::nullopt), TextInsertResult::sent);
    expectField(QStringLiteral("one two three!"), 14);
}

// A NUL would end the text, half of a surrogate pair would arrive as "?".
TEST_P(TextClientContractTest, TextTheFrameworkCannotCarryIsRefusedBeforeAnythingIsDeleted)
{
    // 17 units long with the caret at the end. Each range below ends at 17, so only the text can
    // be the reason for a refusal.
    const QString field = QStringLiteral("wo men qu chi fan");
    const QChar nul(0);
    const QChar high(0xD83D);
    const QChar low(0xDE00);
    const struct {
        const char *name;
        QString text;
        std::optional<TextRange> range;
    } cases[] = {
        {"a NUL inside", QStringLiteral("WO MEN") + nul + QStringLiteral("QU CHI FAN"), TextRange{0, 17}},
        {"a NUL first", nul + QStringLiteral("CHI FAN"), TextRange{10, 7}},
        {"a NUL last", QStringLiteral("FAN") + nul, TextRange{14, 3}},
        {"a NUL alone, at the caret", QString(nul), std::nullopt},
        {"a reversed pair", QStringLiteral("CHI ") + low + high + QStringLiteral(" FAN"), TextRange{10, 7}},
        {"a high surrogate last", QStringLiteral("FAN ") + high, TextRange{14, 3}},
        {"a low surrogate alone, at the caret", QString(low), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        host().show(field, 17);
        EXPECT_EQ(client().insertText(c.text, c.range), TextInsertResult::textRefused);
        // A later write reaches the field after anything sent before it.
        EXPECT_EQ(finish(writeThenAwaitReport(&client(), QStringLiteral("!"), std::nullopt)), true);
        // The whole old text before the "!" shows that the refused write did not delete its range
        // first.
        expectField(field + u'!', 18);
    }
}

TEST_P(TextClientContractTest, WithoutReportedTextNothingReadsAndOnlyCaretInsertsGo)
{
    host().show(QStringLiteral("secret"), 6);
    host().withdrawText();
    EXPECT_EQ(client().selectedRange(), std::nullopt);
    EXPECT_EQ(client().length(), std::nullopt);
    EXPECT_EQ(client().substring({0, 6}), std::nullopt);
    // {6, 0} is where the caret was, yet without reported text the client cannot tell that, so
    // even an empty range is refused.
    EXPECT_EQ(client().insertText(QStringLiteral("x"), TextRange{6, 0}), TextInsertResult::rangeRefused);
    EXPECT_EQ(client().insertText(QStringLiteral("x"), std::nullopt), TextInsertResult::sent);
}

TEST_P(TextClientContractTest, ForwardedBackSpaceDeletesBeforeTheCaret)
{
    host().show(QStringLiteral("ni hao\U0001F600"), 8);
    EXPECT_TRUE(client().postKeyPair(VirtualKey::deleteBackward, 0));
    // One key removes the whole surrogate pair, taking the caret from 8 to 6.
    expectField(QStringLiteral("ni hao"), 6);
    EXPECT_TRUE(client().postKeyPair(VirtualKey::deleteBackward, 0));
    expectField(QStringLiteral("ni ha"), 5);
    // Reads answer the field as the key left it once the field reported it,
    // never from before the key.
    EXPECT_TRUE(host().waitFor([&] { return client().length().has_value(); }));
    EXPECT_EQ(client().substring({0, 5}), QStringLiteral("ni ha"));
    EXPECT_EQ(client().length(), 5);
}

TEST_P(TextClientContractTest, ABatchOfWritesAnsweredByOneReportLeavesTheFieldReadable)
{
    host().show(QStringLiteral("ni hao"), 6);
    host().queueKeys();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(client().postKeyPair(VirtualKey::deleteBackward, 0));
    // The commit overtakes the waiting keys: the field becomes "ni hao!", and the three keys then
    // take "!", "o" and "a", leaving "ni h".
    EXPECT_EQ(client().insertText(QStringLiteral("!"), std::nullopt), TextInsertResult::sent);
    EXPECT_EQ(client().length(), std::nullopt) << "from before the writes";
    // The one report shows the field when it answered: the commit that
    // landed first, or already the keys after it.
    EXPECT_TRUE(host().waitFor([&] { return client().length().has_value(); }));
    // Kept before expectField() runs the loop again, since a later report could change what the
    // client reads.
    const QString answered = client().substring({0, client().length().value_or(0)}).value_or(QString());
    EXPECT_TRUE(answered == u"ni hao!" || answered == u"ni h") << answered.toStdString();
    expectField(QStringLiteral("ni h"), 4);
    // Another report is due only if the first one came before the keys; otherwise this wait could
    // run out with nothing new to tell.
    if (answered != u"ni h") {
        EXPECT_EQ(finish(awaitReport(&client(), 300ms)), true) << "the next report shows the keys";
    }
    EXPECT_EQ(client().substring({0, 4}), QStringLiteral("ni h"));
    EXPECT_EQ(client().length(), 4);
}

TEST_P(TextClientContractTest, ReadBackEndsUnchangedAtTheDeadlineWhenTheFieldStaysSilent)
{
    host().show(QStringLiteral("abc"), 3);
    host().fallSilent();
    std::optional<bool> outcome;
    // Started without finish(), which would run the loop itself, because the test moves the clock
    // to each side of the deadline.
    awaitReport(&client(), 300ms).then([&outcome](bool changed) { outcome = changed; });
    host().clock().advance(299ms);
    // Tests that there is no outcome yet, not that the outcome is false; the last line checks the
    // latter.
    EXPECT_FALSE(outcome);
    host().clock().advance(1ms);
    EXPECT_EQ(outcome, false);
}

TEST_P(TextClientContractTest, DescribesTheFieldAndItsCaret)
{
    EXPECT_EQ(client().bundleIdentifier(), kClientName);
    // The part before the colon loses its "-im", and the part after it is taken whole.
    EXPECT_EQ(client().hostIdentifier(), (HostIdentifier{QStringLiteral("gtk3"), QStringLiteral("gedit")}));

    host().setCaret(QRect(10, 20, 2, 16));
    EXPECT_EQ(client().caretRectangle(), (CaretRectangle{QRect(10, 20, 2, 16), false}));
    // The origin is the same as before and only the size differs, yet the second member of the
    // answer turns true.
    host().setCaret(QRect(10, 20, 50, 400)); // as GTK 4 reports it
    EXPECT_EQ(client().caretRectangle(), (CaretRectangle{QRect(10, 20, 50, 400), true}));

    host().setPurpose(InputPurpose::password);
    EXPECT_EQ(client().isSecureField(), true);
    host().setPurpose(InputPurpose::terminal);
    EXPECT_EQ(client().inputPurpose(), InputPurpose::terminal);
    EXPECT_EQ(client().isSecureField(), false);
    host().setPurpose(std::nullopt);
    EXPECT_EQ(client().isSecureField(), std::nullopt) << "a field that declares nothing may still be a password";
}

// The returned word ends each test's name, and GoogleTest needs these to be unique within the
// suite.
INSTANTIATE_TEST_SUITE_P(Clients, TextClientContractTest, ::testing::Values(Implementation::fake, Implementation::ibus),
                         [](const auto &info) { return info.param == Implementation::fake ? "Fake" : "Ibus"; });

} // namespace
} // namespace quill::test
