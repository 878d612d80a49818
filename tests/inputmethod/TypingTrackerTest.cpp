#include "inputmethod/controller/InputContextState.h"
#include "inputmethod/controller/TypingTracker.h"

#include "tests/inputmethod/InputMethodPrinters.h"
#include "tests/support/log/CapturingLogSink.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <variant>

namespace quill {
namespace {

InputEvent typed(const QString &characters, quint32 flags = 0)
{
    return InputEvent{InputEventKind::keyDown, VirtualKey::noKey, flags, characters};
}

InputEvent key(quint16 keyCode, quint32 flags = 0, const QString &characters = {})
{
    return InputEvent{InputEventKind::keyDown, keyCode, flags, characters};
}

const InputEvent kBackSpace = key(VirtualKey::deleteBackward);
// A BackSpace among the steps of a script.
const QString kBackSpaceMark = QStringLiteral("\b");

TEST(TypingTrackerTest, KeyScripts)
{
    const QString thumbsUpMedium = QStringLiteral("\U0001F44D\U0001F3FD"); // one character, four units
    const struct {
        const char *name;
        QList<InputEvent> keys;
        bool secure;
        QString buffer;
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
        TypingTracker tracker;
        for (const InputEvent &event : c.keys)
            tracker.track(event, c.secure);
        EXPECT_EQ(tracker.buffer(), c.buffer) << c.name;
        EXPECT_EQ(tracker.generation(), c.generation) << c.name;
        const QList<LogRecord> resets = log->withEvent(QStringLiteral("committedTypingReset"));
        EXPECT_EQ(resets.isEmpty() ? QString() : resets.last().value(QStringLiteral("reason")), c.resetReason) << c.name;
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
    state.caretCache = CaretCache{first, CaretRectangle::fromReported(QRect(1, 2, 0, 16)), TextRange{2, 0}};

    state.synchronizeTypingClient(first);
    EXPECT_EQ(state.typing.buffer(), "ni");
    EXPECT_TRUE(state.caretCache);

    const qint64 before = state.typing.generation();
    state.synchronizeTypingClient(second);
    EXPECT_EQ(state.typing.buffer(), "");
    EXPECT_EQ(state.typing.generation(), before + 1);
    EXPECT_EQ(state.typing.client(), second);
    EXPECT_FALSE(state.caretCache);
    state.synchronizeTypingClient(second);
    EXPECT_EQ(state.typing.generation(), before + 1);
}

TEST(TypingTrackerTest, AResetCancelsAQueuedReplacementInstead)
{
    const struct {
        const char *name;
        std::function<void(TypingTracker &)> action;
        QString reason;
    } cases[] = {
        {"newline", [](TypingTracker &t) { t.track(key(VirtualKey::returnKey), false); }, "reset_newline"},
        {"reset of an empty mirror", [](TypingTracker &t) { t.clear("x"); t.reset("deactivate"); }, "reset_deactivate"},
        {"client change", [](TypingTracker &t) { t.synchronize({QStringLiteral("/ic/2")}); }, "textClientChanged"},
    };
    for (const auto &c : cases) {
        TypingTracker tracker;
        tracker.synchronize({QStringLiteral("/ic/1")});
        tracker.track(typed("nihao"), false);
        QStringList cancelled;
        tracker.setPendingReplacement([&](const QString &reason) {
            EXPECT_EQ(tracker.buffer(), "") << "the mirror is cleared before the canceller runs";
            cancelled.append(reason);
        });
        c.action(tracker);
        EXPECT_EQ(cancelled, QStringList{c.reason}) << c.name;
        EXPECT_FALSE(tracker.hasPendingReplacement()) << c.name;
        EXPECT_EQ(tracker.buffer(), "") << c.name;
    }

    TypingTracker finished;
    finished.setPendingReplacement([](const QString &) { ADD_FAILURE() << "a finished replacement is not cancelled"; });
    finished.clearPendingReplacement();
    finished.reset(QStringLiteral("newline"));
}

// What a field's report shows, as the controller hands it over.
TypingTracker::FieldView fieldView(const QString &text, qint64 caret, qint64 anchor = -1)
{
    return {caret, text.size(), anchor >= 0 && anchor != caret, text.left(caret), text.mid(caret)};
}

// The mirror stands while each report shows it right before the caret as it
// was at some key since the report before; a change the user did not type
// resets it, and typing goes on from what the field shows.
TEST(TypingTrackerTest, TheMirrorStandsOnlyWhileTheFieldsReportsAgreeWithIt)
{
    using Step = std::variant<QString, TypingTracker::FieldView>;
    const struct {
        const char *name;
        QList<Step> steps;
        QString buffer;
        int resets = 0;
    } cases[] = {
        {"every key reported", {fieldView("ab ", 3), "n", fieldView("ab n", 4), "i", fieldView("ab ni", 5)}, "ni"},
        {"reports a few keys behind",
         {fieldView("ab ", 3), "n", "i", " ", fieldView("ab n", 4), "h", fieldView("ab ni ", 6), "a"}, "ni ha"},
        {"a BackSpace not applied yet",
         {"n", "i", "x", fieldView("nix", 3), kBackSpaceMark, fieldView("nix", 3), fieldView("ni", 2)}, "ni"},
        {"the first report comes after some keys", {"n", "i", fieldView("xy ni", 5), "h", fieldView("xy nih", 6)}, "nih"},
        {"replaced, the same length", {"n", "i", " ", "h", "a", fieldView("ni ha", 5), fieldView("ab cd", 5)}, "", 1},
        {"replaced, caret at the start", {"n", "i", " ", "h", "a", fieldView("ni ha", 5), fieldView("ab cd", 0)}, "", 1},
        {"cleared", {"n", "i", fieldView("ni", 2), fieldView("", 0)}, "", 1},
        {"text added after the caret", {"n", "i", fieldView("ni", 2), fieldView("ni!", 2)}, "", 1},
        {"text added before the mirror", {"n", "i", fieldView("ni", 2), fieldView(">ni", 3)}, "", 1},
        {"keys applied in another order", {"n", "i", " ", fieldView("n", 1), fieldView("n ", 2)}, "", 1},
        {"a selection shown", {"n", "i", fieldView("ni", 2), fieldView("ni", 2, 0)}, "", 1},
        {"typing goes on from the changed field", {"n", "i", fieldView("ni", 2), fieldView("ab", 2), "o", fieldView("abo", 3)}, "o", 1},
    };
    for (const auto &c : cases) {
        test::ScopedLogCapture log;
        TypingTracker tracker;
        for (const Step &step : c.steps) {
            if (const auto *view = std::get_if<TypingTracker::FieldView>(&step))
                tracker.followField(*view);
            else if (std::get<QString>(step) == kBackSpaceMark)
                tracker.track(kBackSpace, false);
            else
                tracker.track(typed(std::get<QString>(step)), false);
        }
        EXPECT_EQ(tracker.buffer(), c.buffer) << c.name;
        EXPECT_EQ(log->withEvent(QStringLiteral("committedTypingReset")).size(), c.resets) << c.name;
    }

    // Our own replacement's keys change the field: nothing is judged then.
    TypingTracker queued;
    queued.track(typed("ni"), false);
    queued.followField(fieldView("ni", 2));
    queued.setPendingReplacement([](const QString &) { ADD_FAILURE() << "our own keys cancel nothing"; });
    EXPECT_TRUE(queued.followField(fieldView("n", 1)));
    queued.clearPendingReplacement();
}

TEST(InputContextStateTest, AMarkServesOnlyItsClientAndGoesWithTheFocus)
{
    InputContextState state;
    const TextClientIdentity editor{QStringLiteral("/ic/1")};
    state.markAcceptedParagraph(editor, {0, QStringLiteral("你好")});
    EXPECT_EQ(state.acceptedParagraph(editor), (AcceptedParagraphMark{0, QStringLiteral("你好")}));
    EXPECT_EQ(state.acceptedParagraph({QStringLiteral("/ic/2")}), std::nullopt);
    state.focusLost();
    EXPECT_EQ(state.acceptedParagraph(editor), std::nullopt);
}

} // namespace
} // namespace quill
