#include "platform/ime/FieldLedger.h"

#include "tests/support/clock/ManualClock.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <variant>

using namespace std::chrono_literals;

namespace quill::test {
namespace {

SurroundingText window(const QString &text)
{
    return *SurroundingText::fromUtf16(text, text.size(), text.size());
}

// A view written as the field shows it: "|" the caret, "[" the anchor.
SurroundingText view(const char *marked)
{
    QString text = QString::fromUtf8(marked);
    qint64 anchor = text.indexOf(u'[');
    if (anchor >= 0)
        text.remove(anchor, 1);
    const qint64 caret = text.indexOf(u'|');
    text.remove(caret, 1);
    if (anchor > caret)
        --anchor;
    return *SurroundingText::fromUtf16(text, caret, anchor >= 0 ? anchor : caret);
}

QString shown(const FieldLedger &ledger)
{
    return ledger.current() ? ledger.current()->text() : QStringLiteral("<unknown>");
}

InputEvent key(quint16 keyCode, quint32 modifiers = 0, QString characters = {})
{
    InputEvent event;
    event.keyCode = keyCode;
    event.modifierFlags = modifiers;
    event.characters = std::move(characters);
    return event;
}

InputEvent typed(QChar character)
{
    return key(VirtualKey::noKey, 0, QString(character));
}

// Each step is what happened on the wire; the window after each, as reads see it.
TEST(FieldLedgerTest, ReadsNeverAnswerFromBeforeOurLatestWrite)
{
    enum Step { write, request, report };
    const struct {
        const char *name;
        std::vector<std::pair<Step, const char *>> steps;
        const char *shownAtEnd;
    } cases[] = {
        {"a report after the write's request", {{report, "abc"}, {write, ""}, {request, ""}, {report, "ab"}}, "ab"},
        {"the write not answered yet", {{report, "abc"}, {write, ""}, {request, ""}}, "<unknown>"},
        {"an answer to a request from before the write",
         {{report, "abc"}, {request, ""}, {write, ""}, {request, ""}, {report, "abc"}},
         "<unknown>"},
        {"then the answer after it",
         {{request, ""}, {write, ""}, {request, ""}, {report, "abc"}, {report, "ab"}},
         "ab"},
        // GTK 3: three keys and a commit, one request after them, one report.
        {"a batch answered by one report",
         {{report, "nihao"}, {write, ""}, {write, ""}, {write, ""}, {write, ""}, {request, ""}, {report, "ni你"}},
         "ni你"},
        {"a report nobody asked for", {{report, "abc"}, {report, "abcd"}}, "abcd"},
    };
    for (const auto &c : cases) {
        ManualClock clock;
        FieldLedger ledger(clock);
        for (const auto &[step, text] : c.steps) {
            switch (step) {
            case write: ledger.wrote(); break;
            case request: ledger.requested(); break;
            case report: ledger.reported(window(QString::fromUtf8(text))); break;
            }
        }
        EXPECT_EQ(shown(ledger), QString::fromUtf8(c.shownAtEnd)) << c.name;
    }
}

TEST(FieldLedgerTest, SilenceNeverBringsBackAViewFromBeforeOurWriteOrAKeyThatChangedTheField)
{
    ManualClock clock;
    FieldLedger ledger(clock);
    EXPECT_FALSE(ledger.offersText());
    ledger.reported(window(QStringLiteral("abc")));
    EXPECT_TRUE(ledger.offersText());
    // Forwarded keys a GTK 3 field applies without a word: its last report
    // no longer says what it shows, however long it stays silent.
    ledger.wrote();
    ledger.requested();
    clock.advance(FieldLedger::kSilenceMeansUnchanged - 10ms);
    ledger.requested(); // asking again does not put the silence off
    clock.advance(1s);
    EXPECT_EQ(shown(ledger), QStringLiteral("<unknown>"));

    // The requests that went unanswered no longer hold later reports back.
    ledger.reported(window(QStringLiteral("ab")));
    EXPECT_EQ(shown(ledger), QStringLiteral("ab"));

    // A typed key: the report from before it is late, however long the
    // field stays silent; the report after it shows the field.
    ledger.keyPassed(typed(u'd'));
    ledger.requested();
    clock.advance(1s);
    EXPECT_EQ(shown(ledger), QStringLiteral("<unknown>"));
    EXPECT_TRUE(ledger.awaitsNewerView());
    ledger.reported(window(QStringLiteral("abd")));
    EXPECT_EQ(shown(ledger), QStringLiteral("abd"));

    // A key that changes nothing keeps the view; a silence after a key
    // whose effect is known and leaves the field as it was shows it too.
    ledger.keyPassed(key(VirtualKey::noKey, ModifierFlag::control, QStringLiteral("c")));
    EXPECT_EQ(shown(ledger), QStringLiteral("abd"));
    ledger.keyPassed(key(VirtualKey::end));
    EXPECT_EQ(shown(ledger), QStringLiteral("<unknown>"));
    ledger.requested();
    clock.advance(FieldLedger::kSilenceMeansUnchanged);
    EXPECT_EQ(shown(ledger), QStringLiteral("abd"));

    // A report that answered a request from before our write but arrived
    // after it stands once the client stays silent: the answer it did not
    // send after the write was equal to it.
    ledger.requested();
    ledger.wrote();
    ledger.reported(window(QStringLiteral("a")));
    ledger.requested();
    EXPECT_EQ(shown(ledger), QStringLiteral("<unknown>"));
    clock.advance(FieldLedger::kSilenceMeansUnchanged);
    EXPECT_EQ(shown(ledger), QStringLiteral("a"));
    ledger.forget();
    EXPECT_FALSE(ledger.offersText());
}

TEST(FieldLedgerTest, AFocusChangeForgetsEverythingAndEndsTheWaits)
{
    ManualClock clock;
    FieldLedger ledger(clock);
    ledger.reported(window(QStringLiteral("secret")));
    ledger.requested();
    std::optional<bool> outcome;
    [](FieldLedger *ledger) -> QCoro::Task<bool> { co_return co_await ledger->nextReport(300ms); }(&ledger).then(
                                   [&outcome](bool changed) { outcome = changed; });

    ledger.forget();
    clock.advance(FieldLedger::kSilenceMeansUnchanged);
    EXPECT_EQ(shown(ledger), QStringLiteral("<unknown>")) << "the silence of the old field brings nothing back";
    EXPECT_EQ(outcome, false);
}

// A field reports as it stands when it sends a key on, which may be before
// it applied the keys it sent earlier (GTK sends keys on without waiting for
// their answers). A view is the field only where it shows every key passed.
TEST(FieldLedgerTest, AViewFromBeforeKeysTheFieldHadYetToApplyIsLate)
{
    const InputEvent left = key(VirtualKey::leftArrow);
    const InputEvent shiftLeft = key(VirtualKey::leftArrow, ModifierFlag::shift);
    const InputEvent insert = key(VirtualKey::noKey, ModifierFlag::shift); // Shift+Insert has no name here
    using Step = std::variant<InputEvent, SurroundingText>;
    const struct {
        const char *name;
        std::vector<Step> steps;
        const char *shownAtEnd; // "" where nothing shows the field
    } cases[] = {
        {"three Lefts, the trigger's report from before them", {view("ni hao|"), left, left, left, view("ni hao|")}, ""},
        {"three Lefts, a report behind by one", {view("ni hao|"), left, left, left, view("ni h|ao")}, ""},
        {"three Lefts, reported after the last", {view("ni hao|"), left, left, left, view("ni |hao")}, "ni |hao"},
        {"late, then the answer after the keys",
         {view("ni hao|"), left, left, left, view("ni hao|"), view("ni h|ao"), view("ni |hao")},
         "ni |hao"},
        {"Left over a selection lands at its start", {view("ni [hao|"), left, view("ni |hao")}, "ni |hao"},
        {"End at the end changes nothing", {view("ni hao|"), key(VirtualKey::end), view("ni hao|")}, "ni hao|"},
        {"Home in a text of two lines", {view("ab\ncd|"), key(VirtualKey::home), view("ab\n|cd")}, "ab\n|cd"},
        // A field that reports the caret alone hides the selection it holds.
        {"Shift+Left reported before it", {view("ni hao|"), shiftLeft, view("ni hao|")}, ""},
        {"Shift+Left reported with the caret alone", {view("ni hao|"), shiftLeft, view("ni ha|o")}, "ni ha|o"},
        {"Shift+Left reported with its selection", {view("ni hao|"), shiftLeft, view("ni ha|o[")}, "ni ha|o["},
        {"typed keys applied late", {view("|"), typed(u'n'), typed(u'i'), view("n|"), view("ni|")}, "ni|"},
        {"BackSpace not applied yet", {view("nix|"), key(VirtualKey::deleteBackward), view("nix|")}, ""},
        {"BackSpace applied", {view("nix|"), key(VirtualKey::deleteBackward), view("ni|")}, "ni|"},
        // What a key of unknown effect did shows in a view unlike the one before it.
        {"a paste not applied yet", {view("xy |"), insert, view("xy |")}, ""},
        {"a paste applied", {view("xy |"), insert, view("xy |"), view("xy ni hao|")}, "xy ni hao|"},
        // Nothing passed after it: a view unlike every state shows the field.
        {"a paste, then a letter", {view("xy |"), insert, typed(u'z'), view("xy ni haoz|")}, "xy ni haoz|"},
        {"Return in a text view", {view("ni hao|"), key(VirtualKey::returnKey), view("|")}, "|"},
    };
    for (const auto &c : cases) {
        ManualClock clock;
        FieldLedger ledger(clock);
        for (const Step &step : c.steps) {
            if (const auto *event = std::get_if<InputEvent>(&step))
                ledger.keyPassed(*event);
            else
                ledger.reported(std::get<SurroundingText>(step));
        }
        const QString expected = QString::fromUtf8(c.shownAtEnd);
        if (expected.isEmpty()) {
            EXPECT_EQ(ledger.current(), std::nullopt) << c.name;
            EXPECT_TRUE(ledger.awaitsNewerView()) << c.name;
        } else {
            EXPECT_EQ(ledger.current(), view(c.shownAtEnd)) << c.name;
        }
    }
}

// Typing goes on being mirrored while the views of the field show nothing
// the keys do not explain; a change the user did not type is counted.
TEST(FieldLedgerTest, ChangesNoKeyExplainsAreCounted)
{
    const InputEvent backSpace = key(VirtualKey::deleteBackward);
    using Step = std::variant<QChar, InputEvent, SurroundingText>;
    const struct {
        const char *name;
        std::vector<Step> steps;
        quint64 unexplained;
    } cases[] = {
        {"every key reported", {view("ab |"), u'n', view("ab n|"), u'i', view("ab ni|")}, 0},
        {"reports a few keys behind", {view("ab |"), u'n', u'i', u' ', view("ab n|"), u'h', view("ab ni |"), u'a'}, 0},
        {"a BackSpace not applied yet", {view("|"), u'n', u'i', u'x', view("nix|"), backSpace, view("nix|"), view("ni|")}, 0},
        {"the first report comes after some keys", {u'n', u'i', view("xy ni|"), u'h', view("xy nih|")}, 0},
        {"replaced, the same length", {view("|"), u'n', u'i', view("ni|"), view("ab|")}, 1},
        {"replaced, caret at the start", {view("|"), u'n', u'i', view("ni|"), view("|ab")}, 1},
        {"cleared", {view("|"), u'n', u'i', view("ni|"), view("|")}, 1},
        {"text added after the caret", {view("|"), u'n', u'i', view("ni|"), view("ni|!")}, 1},
        {"keys applied in another order", {view("|"), u'n', u'i', u' ', view("n|"), view("n |")}, 1},
        {"a selection shown", {view("|"), u'n', u'i', view("ni|"), view("[ni|")}, 1},
        {"typing goes on from the changed field", {view("|"), u'n', u'i', view("ni|"), view("ab|"), u'o', view("abo|")}, 1},
    };
    for (const auto &c : cases) {
        ManualClock clock;
        FieldLedger ledger(clock);
        for (const Step &step : c.steps) {
            if (const auto *character = std::get_if<QChar>(&step))
                ledger.keyPassed(typed(*character));
            else if (const auto *event = std::get_if<InputEvent>(&step))
                ledger.keyPassed(*event);
            else
                ledger.reported(std::get<SurroundingText>(step));
        }
        EXPECT_EQ(ledger.unexplainedChanges(), c.unexplained) << c.name;
    }
}

// GTK resets its input context at each caret key it applies: those resets
// are the keys', any other is a click (or the application's own doing),
// after which only a later view shows the field.
TEST(FieldLedgerTest, AResetNoCaretKeyExplainsIsAClick)
{
    ManualClock clock;
    FieldLedger ledger(clock);
    ledger.reported(view("ni hao|"));
    ledger.keyPassed(key(VirtualKey::leftArrow));
    EXPECT_TRUE(ledger.resetReceived());
    ledger.reported(view("ni ha|o"));
    EXPECT_EQ(ledger.current(), view("ni ha|o"));
    EXPECT_EQ(ledger.stamp().clicks, 0u);

    EXPECT_FALSE(ledger.resetReceived());
    EXPECT_EQ(ledger.stamp().clicks, 1u);
    EXPECT_EQ(ledger.current(), std::nullopt);
    // The view after the click shows it, wherever it put the caret.
    ledger.reported(view("n|i hao"));
    EXPECT_EQ(ledger.current(), view("n|i hao"));
}

} // namespace
} // namespace quill::test
