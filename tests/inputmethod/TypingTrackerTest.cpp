/*
 * Checks the mirror of typed text that captures rely on, and the state kept around it. Keys go in
 * through track(), which appends, drops a character or resets; the generation counts the changes,
 * so an outdated capture can be told from a current one. A change of client, or a change in the
 * field that the keys don't explain, empties the mirror too. While a replacement is pending, a
 * reset calls its canceller with a reason.
 */
#include "inputmethod/controller/InputContextState.h"
#include "inputmethod/controller/TypingTracker.h"

#include "tests/inputmethod/InputMethodPrinters.h"
#include "tests/support/log/CapturingLogSink.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace quill {
namespace {

// Carries no key code, so the tracker has just the characters and modifiers to go by.
InputEvent typed(const QString &characters, quint32 flags = 0)
{
    return InputEvent{InputEventKind::keyDown, VirtualKey::noKey, flags, characters};
}

// For keys known by their code. Characters are passed where the key yields some as well, as Tab
// and Return do, to show that they aren't appended.
InputEvent key(quint16 keyCode, quint32 flags = 0, const QString &characters = {})
{
    return InputEvent{InputEventKind::keyDown, keyCode, flags, characters};
}

const InputEvent kBackSpace = key(VirtualKey::deleteBackward);

// Control is judged before the key itself, so Control+BackSpace is a "modified command". Option
// also composes characters such as "å", so it resets here just when combined with BackSpace, as a
// "word delete".
TEST(TypingTrackerTest, KeyScripts)
{
    // Dropping one UTF-16 unit, or even one code point, would leave part of the emoji behind;
    // BackSpace has to take all four units.
    const QString thumbsUpMedium = QStringLiteral("\U0001F44D\U0001F3FD"); // one character, four units
    const struct {
        const char *name;
        QList<InputEvent> keys;
        bool secure;
        QString buffer;
        // Goes up by one for each event that changes the mirror, not for each character: "qz"
        // arrives as one event and its reset is the second, hence 2. BackSpace or a reset on an
        // empty mirror leaves it at 0.
        qint64 generation;
        QString resetReason; // of the last reset, if any
    } cases[] = {
        {"typing appends", {typed("n"), typed("i"), typed(" "), typed("h"), typed("a"), typed("o")}, false, "ni hao", 6, ""},
        {"Shift gives its character", {typed("A", ModifierFlag::shift)}, false, "A", 1, ""},
        {"Option gives its character", {typed(QStringLiteral("å"), ModifierFlag::option)}, false, QStringLiteral("å"), 1, ""},
        {"BackSpace drops one character", {typed("a"), typed("b"), kBackSpace}, false, "a", 3, ""},
        {"an emoji with a skin tone is one character", {typed("a"), typed(thumbsUpMedium), kBackSpace}, false, "a", 3, ""},
        {"a combining mark goes with its letter", {typed("e"), typed(QStringLiteral("\u0301")), kBackSpace}, false, "", 3, ""},
        {"BackSpace on nothing changes nothing", {kBackSpace}, false, "", 0, ""},
        {"Option+BackSpace resets", {typed("qz"), key(VirtualKey::deleteBackward, ModifierFlag::option)}, false, "", 2, "word delete"},
        {"Control resets", {typed("qz"), key(VirtualKey::noKey, ModifierFlag::control, "a")}, false, "", 2, "modified command"},
        {"Super resets", {typed("qz"), key(VirtualKey::noKey, ModifierFlag::command, "v")}, false, "", 2, "modified command"},
        {"Control+BackSpace resets", {typed("qz"), key(VirtualKey::deleteBackward, ModifierFlag::control)}, false, "", 2, "modified command"},
        {"a caret key resets", {typed("qz"), key(VirtualKey::leftArrow)}, false, "", 2, "caret or focus command"},
        {"Tab resets", {typed("qz"), key(VirtualKey::tab, 0, "\t")}, false, "", 2, "caret or focus command"},
        {"forward delete resets", {typed("qz"), key(VirtualKey::deleteForward)}, false, "", 2, "caret or focus command"},
        {"Return resets", {typed("qz"), key(VirtualKey::returnKey, 0, "\r")}, false, "", 2, "newline"},
        {"keypad Enter resets", {typed("qz"), key(VirtualKey::keypadEnter, 0, "\r")}, false, "", 2, "newline"},
        {"a dead key resets", {typed("qz"), key(VirtualKey::noKey)}, false, "", 2, "untrackable key"},
        {"a control character resets", {typed("qz"), typed("\x1b")}, false, "", 2, "untrackable key"},
        {"a reset of nothing changes nothing", {key(VirtualKey::leftArrow)}, false, "", 0, ""},
        {"nothing typed into a secure field is kept", {typed("p"), typed("w")}, true, "", 0, ""},
        {"a secure field still drops what came before", {typed("qz")}, true, "", 0, ""},
    };
    for (const auto &c : cases) {
        test::ScopedLogCapture log;
        // A new tracker for each case, since the expected generations count from 0.
        TypingTracker tracker;
        for (const InputEvent &event : c.keys)
            tracker.track(event, c.secure);
        EXPECT_EQ(tracker.buffer(), c.buffer) << c.name;
        EXPECT_EQ(tracker.generation(), c.generation) << c.name;
        const QList<LogRecord> resets = log->withEvent(QStringLiteral("committedTypingReset"));
        EXPECT_EQ(resets.isEmpty() ? QString() : resets.last().value(QStringLiteral("reason")), c.resetReason) << c.name;
        // "qz" occurs in none of the reset reasons, so finding it in the log would mean that typed
        // text was written there.
        EXPECT_FALSE(log->mentions(QStringLiteral("qz"))) << c.name << ": typed text reached the log";
    }
}

TEST(TypingTrackerTest, AClientSwitchEmptiesTheMirrorOnce)
{
    InputContextState state;
    const TextClientIdentity first{QStringLiteral("/ic/1")};
    const TextClientIdentity second{QStringLiteral("/ic/2")};
    state.synchronizeTypingClient(first);
    state.typing.track(typed("ni"), false);
    // Filled by hand with the first client's identity, to see whether the cache goes together with
    // the mirror.
    state.caretCache = CaretCache{first, CaretRectangle::fromReported(QRect(1, 2, 0, 16)), TextRange{2, 0}};

    // The same client again is no switch: mirror and caret cache both stay.
    state.synchronizeTypingClient(first);
    EXPECT_EQ(state.typing.buffer(), "ni");
    EXPECT_TRUE(state.caretCache);

    const qint64 before = state.typing.generation();
    state.synchronizeTypingClient(second);
    EXPECT_EQ(state.typing.buffer(), "");
    EXPECT_EQ(state.typing.generation(), before + 1);
    EXPECT_EQ(state.typing.client(), second);
    EXPECT_FALSE(state.caretCache);
    // A repeated call must not raise the generation again, or captures made since the switch would
    // look outdated.
    state.synchronizeTypingClient(second);
    EXPECT_EQ(state.typing.generation(), before + 1);
}

TEST(TypingTrackerTest, AResetCancelsAQueuedReplacementInstead)
{
    const struct {
        const char *name;
        std::function<void(TypingTracker &)> action;
        // A reset hands over its own reason behind "reset_", while a change of client has a fixed
        // one. In the second case clear() empties the mirror without cancelling, and the reset
        // that follows still cancels although nothing is left to empty.
        QString reason;
    } cases[] = {
        {"newline", [](TypingTracker &t) { t.track(key(VirtualKey::returnKey), false); }, "reset_newline"},
        {"reset of an empty mirror", [](TypingTracker &t) { t.clear("x"); t.reset("deactivate"); }, "reset_deactivate"},
        {"client change", [](TypingTracker &t) { t.synchronize({QStringLiteral("/ic/2")}); }, "textClientChanged"},
    };
    for (const auto &c : cases) {
        TypingTracker tracker;
        // Sets the first client, so that "/ic/2" in the last case is a real change.
        tracker.synchronize({QStringLiteral("/ic/1")});
        tracker.track(typed("nihao"), false);
        QStringList cancelled;
        // The canceller looks at the tracker from inside the call, which pins the order: first the
        // mirror is emptied, then the canceller runs.
        tracker.setPendingReplacement([&](const QString &reason) {
            EXPECT_EQ(tracker.buffer(), "") << "the mirror is cleared before the canceller runs";
            cancelled.append(reason);
        });
        c.action(tracker);
        // A list of exactly one entry also shows that the canceller ran once.
        EXPECT_EQ(cancelled, QStringList{c.reason}) << c.name;
        EXPECT_FALSE(tracker.hasPendingReplacement()) << c.name;
        EXPECT_EQ(tracker.buffer(), "") << c.name;
    }

    TypingTracker finished;
    finished.setPendingReplacement([](const QString &) { ADD_FAILURE() << "a finished replacement is not cancelled"; });
    // Drops the canceller without running it, so the reset below finds nothing to cancel.
    finished.clearPendingReplacement();
    finished.reset(QStringLiteral("newline"));
}

// The mirror stands while the field's ledger saw nothing the keys do not
// explain (which views count is the ledger's own table); a change resets it,
// and typing goes on from there.
TEST(TypingTrackerTest, TheMirrorStandsOnlyWhileTheFieldShowsNoChangeTheKeysDoNotExplain)
{
    test::ScopedLogCapture log;
    TypingTracker tracker;
    EXPECT_TRUE(tracker.followField(0));
    tracker.track(typed("ni"), false);
    EXPECT_TRUE(tracker.followField(0));
    EXPECT_EQ(tracker.buffer(), "ni");
    // The number went from 0 to 1, so something other than the keys changed the field: the mirror
    // is emptied and the answer is false.
    EXPECT_FALSE(tracker.followField(1));
    EXPECT_EQ(tracker.buffer(), "");
    EXPECT_EQ(log->withEvent(QStringLiteral("committedTypingReset")).size(), 1);
    tracker.track(typed("o"), false);
    // 1 is now the number to compare with, so the same value again lets the new typing stand.
    EXPECT_TRUE(tracker.followField(1));
    EXPECT_EQ(tracker.buffer(), "o");

    // Our own replacement's keys change the field: nothing is judged then.
    tracker.setPendingReplacement([](const QString &) { ADD_FAILURE() << "our own keys cancel nothing"; });
    // 2 would be a change as well, but with a replacement pending the answer stays true and the
    // canceller isn't called.
    EXPECT_TRUE(tracker.followField(2));
    tracker.clearPendingReplacement();
}

// The mark is looked up by client identity, so another client gets nothing even while the mark is
// held.
TEST(InputContextStateTest, AMarkServesOnlyItsClientAndGoesWithTheFocus)
{
    InputContextState state;
    const TextClientIdentity editor{QStringLiteral("/ic/1")};
    state.markAcceptedParagraph(editor, {0, QStringLiteral("你好")});
    EXPECT_EQ(state.acceptedParagraph(editor), (AcceptedParagraphMark{0, QStringLiteral("你好")}));
    EXPECT_EQ(state.acceptedParagraph({QStringLiteral("/ic/2")}), std::nullopt);
    // The identity is the same afterwards, so the mark itself has to go; matching by client
    // wouldn't hide it.
    state.focusLost();
    EXPECT_EQ(state.acceptedParagraph(editor), std::nullopt);
}

} // namespace
} // namespace quill
