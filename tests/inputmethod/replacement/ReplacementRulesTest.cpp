// The pure rules of the write side: the caret-delete pacing and poll table,
// the read-back of a write, and the reasons the learned policy records.

#include "inputmethod/replacement/CaretDeletePolicy.h"
#include "inputmethod/replacement/HostReadBack.h"
#include "inputmethod/replacement/ReplacementReasons.h"
#include "tests/inputmethod/InputMethodPrinters.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace quill {
namespace {

using TextCapturePolicy::CaretDeletionState;
using TextCapturePolicy::SourcePresence;
using Kind = CaretDeletePolicy::PollDecision::Kind;

// The minimum is half the deletes, rounded down and held between 3 and 20: 10 deletes give 5
// polls, 39 give 19, and both 0 and 6 give 3, while 45 stay at 20. The watchdog keeps its floor of
// 2 s up to at least 100 deletes and has grown to 9 s at 2000.
TEST(CaretDeletePolicyTest, PollsAndWatchdogGrowWithTheDeletes)
{
    const struct {
        qsizetype deletes;
        int minPolls;
        std::chrono::milliseconds watchdog;
    } cases[] = {
        {0, 3, 2000ms},   {4, 3, 2000ms},   {5, 3, 2000ms},   {6, 3, 2000ms},    {10, 5, 2000ms},
        {39, 19, 2000ms}, {40, 20, 2000ms}, {45, 20, 2000ms}, {100, 20, 2000ms}, {2000, 20, 9000ms},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CaretDeletePolicy::minimumPolls(c.deletes), c.minPolls) << c.deletes;
        EXPECT_EQ(CaretDeletePolicy::watchdogDelay(c.deletes), c.watchdog) << c.deletes;
    }
    // The arguments are the polls so far, the previous count of polls without movement, and
    // whether the text moved since. The count starts again at 0 on the first poll and after a
    // movement, and otherwise grows by one, here from 7 to 8, the value at which the table in the
    // next test begins to settle.
    EXPECT_EQ(CaretDeletePolicy::stuckPolls(0, 7, false), 0) << "first poll";
    EXPECT_EQ(CaretDeletePolicy::stuckPolls(3, 7, true), 0) << "moved";
    EXPECT_EQ(CaretDeletePolicy::stuckPolls(3, 7, false), 8);
}

// A source that is still present blocks settling in each caret state: the rows wait through poll
// 99 and cancel at poll 100. An absent source settles at once when the caret is ready or invalid.
// A waiting caret has to pass the minimum number of polls and stand still for 8 of them, or reach
// poll 100, where it settles even if the text has just moved.
TEST(CaretDeletePolicyTest, EachPollDecidesByTheFirstMatchingRow)
{
    constexpr auto ready = CaretDeletionState::ready;
    constexpr auto waiting = CaretDeletionState::waiting;
    constexpr auto invalid = CaretDeletionState::invalid;
    constexpr auto present = SourcePresence::present;
    constexpr auto absent = SourcePresence::absent;
    constexpr auto unknown = SourcePresence::unknown;
    // Rows come in pairs on either side of a limit, so that a limit off by one fails: polls 99 and
    // 100, stuck 7 and 8, polls 4 and 5 around the minimum. Keep both sides when a limit changes.
    const struct {
        CaretDeletionState caret;
        SourcePresence source;
        int polls;
        bool moved;
        int stuck;
        Kind kind;
        // The reason that goes with the decision. It is empty while waiting, and for a cancel it
        // names the caret state that the source outlasted.
        const char *word;
    } cases[] = {
        {ready, absent, 0, false, 0, Kind::settle, "contentDeleted"},
        {ready, unknown, 0, false, 0, Kind::settle, "caretReady"},
        {ready, present, 99, false, 9, Kind::wait, ""},
        {ready, present, 100, false, 9, Kind::cancel, "caretReadySourceStillPresent"},
        {waiting, absent, 4, false, 9, Kind::wait, ""}, // below minPolls (5)
        {waiting, present, 99, false, 9, Kind::wait, ""},
        {waiting, present, 100, false, 9, Kind::cancel, "caretWaitingSourceStillPresent"},
        {waiting, absent, 5, false, 8, Kind::settle, "queueSettledStuck"},
        {waiting, unknown, 100, false, 8, Kind::settle, "queueSettled"},
        {waiting, absent, 5, true, 8, Kind::wait, ""},
        {waiting, unknown, 99, false, 7, Kind::wait, ""},
        {waiting, absent, 100, true, 0, Kind::settle, "queueSettled"},
        {invalid, present, 99, false, 9, Kind::wait, ""},
        {invalid, present, 100, false, 9, Kind::cancel, "caretInvalidSourceStillPresent"},
        {invalid, absent, 0, false, 0, Kind::settle, "contentDeleted"},
        {invalid, unknown, 4, false, 9, Kind::wait, ""},
        {invalid, unknown, 20, false, 7, Kind::wait, ""},
        {invalid, unknown, 20, false, 8, Kind::settle, "queueSettledSelectionInvalid"},
        {invalid, unknown, 100, false, 0, Kind::settle, "queueSettledSelectionInvalid"},
    };
    for (const auto &c : cases) {
        // The fixed 5 is the minimum number of polls, the value minimumPolls gives for ten
        // deletes. With it a waiting caret whose source is absent waits at poll 4 even with 9
        // stuck polls, and settles at poll 5 with 8.
        const CaretDeletePolicy::PollDecision decision =
            CaretDeletePolicy::decidePoll({c.caret, c.source, c.polls, 5, c.moved, c.stuck});
        // Kind and word are compared together, so a right decision reached through the wrong row
        // still fails.
        EXPECT_EQ(decision, (CaretDeletePolicy::PollDecision{c.kind, QString::fromLatin1(c.word)}))
            << rawValue(c.caret).toStdString() << "/" << rawValue(c.source).toStdString() << " polls=" << c.polls
            << " moved=" << c.moved << " stuck=" << c.stuck;
    }
}

// Words are matched exactly, case included: source_changed and sourceChanged mean the same reason,
// but Source_Changed is unknown and falls back to clientRequiresEvidence. Steps on the way, such
// as pacedDeleteQueued, get that reason too, so a word that is mistyped does not stand out by its
// result.
TEST(ReplacementReasonsTest, RawValuesAliasesAndEverythingElse)
{
    const struct {
        const char *word;
        HostConvertReason reason;
    } cases[] = {
        {"source_changed", HostConvertReason::sourceChanged},
        {"sourceChanged", HostConvertReason::sourceChanged},
        {"caret_delete_ineffective", HostConvertReason::caretDeleteIneffective},
        {"unchangedOutput", HostConvertReason::unchangedOutput},
        {"readbackPassed", HostConvertReason::documentRelative},
        {"delayedReadbackPassed", HostConvertReason::documentRelative},
        {"hostDoesNotExposeReadback", HostConvertReason::typedBufferDefault},
        {"clientRequiresSelection", HostConvertReason::clientRequiresEvidence},
        {"typedBufferChanged", HostConvertReason::typedBufferChanged},
        {"browserHostNonDestructive", HostConvertReason::browserHostNonDestructive},
        {"typedBufferDefault", HostConvertReason::typedBufferDefault},
        {"documentRelative", HostConvertReason::documentRelative},
        {"userOverrideRange", HostConvertReason::userOverride},
        {"userOverrideCaretDelete", HostConvertReason::userOverride},
        {"pacedDeleteQueued", HostConvertReason::clientRequiresEvidence},
        {"rangeWriteRequested", HostConvertReason::clientRequiresEvidence},
        {"delayedReadbackMismatch", HostConvertReason::clientRequiresEvidence},
        {"Source_Changed", HostConvertReason::clientRequiresEvidence},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hostConvertReason(QString::fromLatin1(c.word)), c.reason) << c.word;
}

// Without an anchor the selection is empty and both ends sit at the cursor. The result is
// dereferenced unchecked, so a row must give positions that fromUtf16 accepts for its text.
SurroundingText window(const QString &text, qint64 cursor, std::optional<qint64> anchor = std::nullopt)
{
    return *SurroundingText::fromUtf16(text, cursor, anchor.value_or(cursor));
}

// The length returned counts UTF-16 units of the host's text, not of the text looked for, because
// the two may spell the same characters differently. No value means that the text does not stand
// at that offset.
TEST(HostReadBackTest, TheHostShowsTextByCanonicalEquivalence)
{
    const QString composed = QStringLiteral("caf\u00e9 ok");
    const QString decomposed = QStringLiteral("cafe\u0301 ok");
    EXPECT_EQ(HostReadBack::shownLength(decomposed, 0, QStringLiteral("caf\u00e9")), 5) << "the host's own length";
    EXPECT_EQ(HostReadBack::shownLength(composed, 0, QStringLiteral("cafe\u0301")), 4);
    // The four letters match, but a combining accent follows the e in the host's text, so the
    // match would end inside a character.
    EXPECT_EQ(HostReadBack::shownLength(decomposed, 0, QStringLiteral("cafe")), std::nullopt) << "splits a character";
    EXPECT_EQ(HostReadBack::shownLength(composed, 5, QStringLiteral("ok")), 2);
    EXPECT_EQ(HostReadBack::shownLength(composed, 5, QStringLiteral("okay")), std::nullopt) << "past the window";
    // The text has 7 units, so offset 9 lies beyond its end; that gives no match rather than a
    // read out of range.
    EXPECT_EQ(HostReadBack::shownLength(composed, 9, QStringLiteral("x")), std::nullopt);
    // Thumb and skin tone are two surrogate pairs, hence 4 units; the exclamation mark after them
    // is not counted.
    EXPECT_EQ(
        HostReadBack::shownLength(QStringLiteral("\U0001F44D\U0001F3FD!"), 0, QStringLiteral("\U0001F44D\U0001F3FD")),
        4);

    // A long result, matched piece after piece: a difference in the last
    // character, or a host that shows only part of it, is still seen.
    const QString longDecomposed = QStringLiteral("x") + QStringLiteral("e\u0301").repeated(40000) + QStringLiteral(" ok");
    // The same text at half the length: 1 + 40000 units here, against 1 + 80000 in the host's
    // spelling, which is the 80001 expected below. The trailing " ok" is left out of the count.
    const QString longComposed = QStringLiteral("x") + QString(40000, QChar(0x00e9));
    EXPECT_EQ(HostReadBack::shownLength(longDecomposed, 0, longComposed), 80001);
    EXPECT_EQ(HostReadBack::shownLength(longDecomposed, 0, longComposed.chopped(1) + u'e'), std::nullopt);
    // The first 40001 units hold the x and only 20000 of the 40000 accented letters, so the window
    // ends before the result does.
    EXPECT_EQ(HostReadBack::shownLength(longDecomposed.left(40001), 0, longComposed), std::nullopt);
}

// The verdict comes from comparing the field before and after the write: whether the text on both
// sides of the range is intact, what now fills the range, and where the caret stands. For "say ni
// hao" the range is 4 to 10. An empty range is notYet, an unchanged field is unanswered, and the
// replacement put in at the caret beside the whole source is sourceKept.
TEST(HostReadBackTest, ARangeWriteReadsBackAsWrittenNotYetKeptAlteredOrDifferent)
{
    using View = HostReadBack::RangeWriteView;
    const struct {
        const char *name;
        SurroundingText before;
        SurroundingText shown;
        View view;
    } cases[] = {
        {"written", window(QStringLiteral("say ni hao"), 10), window(QStringLiteral("say 你好"), 6), View::written},
        {"written, decomposed by the host", window(QStringLiteral("say ni hao"), 10),
         window(QStringLiteral("say ca\u0300 ok"), 7), View::written},
        {"deleted, not committed yet", window(QStringLiteral("say ni hao"), 10), window(QStringLiteral("say "), 4),
         View::notYet},
        {"deleted, text after it", window(QStringLiteral("say ni hao, ok"), 10), window(QStringLiteral("say , ok"), 4),
         View::notYet},
        {"the deletion ignored", window(QStringLiteral("say ni hao"), 10), window(QStringLiteral("say ni hao你好"), 12),
         View::sourceKept},
        {"the deletion ignored, the caret inside", window(QStringLiteral("say ni hao"), 6),
         window(QStringLiteral("say ni你好 hao"), 8), View::sourceKept},
        // The text as it was answers no write yet, wherever the caret (Firefox
        // moves it on by the commit's length).
        {"untouched", window(QStringLiteral("say ni hao"), 10), window(QStringLiteral("say ni hao"), 10),
         View::unanswered},
        {"the text as it was, the caret moved on", window(QStringLiteral("say ni hao"), 4),
         window(QStringLiteral("say ni hao"), 6), View::unanswered},
        {"the text around it changed", window(QStringLiteral("say ni hao"), 10), window(QStringLiteral("Say ni hao"), 10),
         View::differs},
        // In place of the range, with the text around it as it was: what the
        // host shows is what it made of the replacement.
        {"altered in place", window(QStringLiteral("say ni hao, ok"), 10), window(QStringLiteral("say 你?, ok"), 6),
         View::altered},
        {"altered, the replaced text's letters around what the host made of it",
         window(QStringLiteral("say ni hao, ok"), 10), window(QStringLiteral("say ni ?? hao, ok"), 13), View::altered},
        {"the replaced text kept, an altered commit at the caret", window(QStringLiteral("say ni hao, ok"), 7),
         window(QStringLiteral("say ni 你?hao, ok"), 9), View::notYet},
        {"one character too few deleted", window(QStringLiteral("say ni hao, ok"), 10),
         window(QStringLiteral("say n你好, ok"), 7), View::notYet},
    };
    for (const auto &c : cases) {
        // The row's name picks the replacement: a name containing "decomposed" gets the composed
        // spelling of what that row shows. Renaming the row changes what it tests.
        const QString replacement =
            QString(c.name).contains(u"decomposed") ? QStringLiteral("c\u00e0 ok") : QStringLiteral("你好");
        EXPECT_EQ(HostReadBack::judgeRangeWrite(c.before, c.shown, 4, QStringLiteral("ni hao"), replacement), c.view)
            << c.name;
    }
    // Over a selection, only the field with the replacement in its place.
    const SurroundingText selected = *SurroundingText::fromUtf16(QStringLiteral("say ni hao xyz"), 10, 4);
    // The default caret, 6, is the end of a two-character replacement written at 4. Only the row
    // with its selection still standing sets 10 and 4, the ends given in the selected text above.
    const struct {
        const char *name;
        QString shown;
        View view;
        qint64 cursor = 6;
        qint64 anchor = 6;
    } overSelection[] = {
        {"in its place", QStringLiteral("say 你好 xyz"), View::written},
        {"as it was, selection and all", QStringLiteral("say ni hao xyz"), View::unanswered, 10, 4},
        {"as it was, the caret past the commit", QStringLiteral("say ni hao xyz"), View::unanswered},
        {"twice", QStringLiteral("say 你好你好 xyz"), View::differs},
        {"the text after it gone", QStringLiteral("say 你好"), View::differs},
        {"beside the selection", QStringLiteral("say 你好ni hao xyz"), View::differs},
        {"altered in its place", QStringLiteral("say 你? xyz"), View::altered},
    };
    // With a selection, the replacement beside the intact source is differs, where a bare caret
    // gives sourceKept. The replacement standing twice is differs as well, though the text on both
    // sides is intact, while "你?" in the same place is altered.
    for (const auto &c : overSelection)
        EXPECT_EQ(HostReadBack::judgeRangeWrite(selected, window(c.shown, c.cursor, c.anchor), 4, QStringLiteral("ni hao"),
                                                QStringLiteral("你好")),
                  c.view)
            << c.name;
    // A replacement that begins with the replaced text is written, not kept.
    EXPECT_EQ(HostReadBack::judgeRangeWrite(window(QStringLiteral("ok"), 2), window(QStringLiteral("ok!"), 3), 0,
                                            QStringLiteral("ok"), QStringLiteral("ok!")),
              View::written);
}

// Presence is judged at the captured range only, here 4 to 9. If the shown text ends before that
// range does, or there is no text at all, the answer is unknown rather than absent, since nothing
// shows that the source was deleted.
TEST(HostReadBackTest, SourcePresenceAndTheTextToPutBack)
{
    const SurroundingText before = window(QStringLiteral("say nihao there"), 9);
    EXPECT_EQ(HostReadBack::sourcePresence(before, {4, 5}, QStringLiteral("nihao")), SourcePresence::present);
    EXPECT_EQ(HostReadBack::sourcePresence(window(QStringLiteral("say  there"), 4), {4, 5}, QStringLiteral("nihao")),
              SourcePresence::absent);
    EXPECT_EQ(HostReadBack::sourcePresence(window(QStringLiteral("say "), 4), {4, 5}, QStringLiteral("nihao")),
              SourcePresence::unknown);
    EXPECT_EQ(HostReadBack::sourcePresence(std::nullopt, {4, 5}, QStringLiteral("nihao")), SourcePresence::unknown);

    // What is put back is the old text up to the old caret, less what still stands before the
    // caret now. From "say nihao", a caret after "say ni" leaves "hao", and one after "sa" leaves
    // "y nihao". There is no answer if nothing is missing, if the text before the caret is no
    // longer a beginning of the old one, or if something is selected.
    const struct {
        const char *name;
        SurroundingText now;
        std::optional<QString> putBack;
    } cases[] = {
        {"the whole source deleted", window(QStringLiteral("say  there"), 4), QStringLiteral("nihao")},
        {"part of it", window(QStringLiteral("say ni there"), 6), QStringLiteral("hao")},
        {"past its start", window(QStringLiteral("sa there"), 2), QStringLiteral("y nihao")},
        {"nothing deleted", before, std::nullopt},
        {"the caret elsewhere", window(QStringLiteral("say  there"), 10), std::nullopt},
        {"other text typed", window(QStringLiteral("say x there"), 5), std::nullopt},
        {"a selection", window(QStringLiteral("say  there"), 4, 5), std::nullopt},
    };
    // The 9 is where the caret stood before the deletions, right after the source.
    for (const auto &c : cases)
        EXPECT_EQ(HostReadBack::deletedBeforeCaret(before, c.now, 9), c.putBack) << c.name;
}

} // namespace
} // namespace quill
