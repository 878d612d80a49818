/*
 * Checks how the text and caret an application reports are matched with what the accessibility bus
 * says about the same field. The bus counts characters from the start of the whole object, while
 * the report is a window of text whose resulting positions are in UTF-16 units, so most cases turn
 * on shifting by the window's offset and converting units. Where the two do not fit together, or
 * fit in more than one way, the functions are expected to give nothing rather than a guess. The
 * last test works from the accessible text alone and judges whether a commit has replaced the
 * selection.
 */
#include "platform/ime/AccessibleSelection.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

// One row for selectionTiedToReport: the two inputs and the anchor expected from them. The name
// appears in the failure message.
struct TieCase {
    const char *name;
    // The report: text and cursor (code points), no selection.
    QString reported;
    quint32 cursor;
    // What the accessibility bus said.
    AccessibleTextSelection accessible;
    // The anchor (UTF-16) of the window shown, nothing where not tied.
    std::optional<qint64> anchor;
};

TEST(AccessibleSelectionTest, ASelectionIsTakenOnlyWhereTheBusAndTheReportShowOneField)
{
    // "ni hao" covers 4 to 10 here, and the whole text has 14 characters.
    const QString field = QStringLiteral("abc ni hao xyz");
    // The second "ni hao" covers 7 to 13, so looking for the words from the front would find the
    // wrong ones.
    const QString twice = QStringLiteral("ni hao ni hao");
    // U+1F600 before the selection: two UTF-16 units, one character.
    const QString emoji = QStringLiteral("\U0001F600 ni hao");
    // The offset ties the two together. For the window starting at 4, the object's caret 10
    // becomes 6, which is the report's cursor, and the selection start 4 becomes anchor 0. In the
    // "aaaa" row, cursor 2 can be the selection's start, with the window at 0, or its end, with
    // the window at 2. Both fit the text, so there is no answer.
    const TieCase cases[] = {
        {"selection ending at the caret", field, 10, {10, 4, 10, 0, field}, 4},
        {"selection starting at the caret", field, 4, {4, 4, 10, 0, field}, 10},
        {"a window that starts inside the object's text", QStringLiteral("ni hao xyz"), 6, {10, 4, 10, 4, QStringLiteral("ni hao xyz")}, 0},
        {"the same words twice: the ones at the caret", twice, 13, {13, 7, 13, 0, twice}, 7},
        {"text not found: the object holds other text", field, 10, {10, 4, 10, 0, QStringLiteral("abc ni hau xyz")}, std::nullopt},
        {"offsets disagree: the object's caret one further on", field, 10, {11, 5, 11, 1, QStringLiteral("bc ni hao xyz ")}, std::nullopt},
        {"offsets disagree: the text read from elsewhere", field, 10, {10, 4, 10, 1, field}, std::nullopt},
        {"caret at neither end of the selection", field, 10, {10, 4, 8, 0, field}, std::nullopt},
        {"no selection", field, 10, {10, 10, 10, 0, field}, std::nullopt},
        {"selection reaching outside the report", QStringLiteral("ni hao xyz"), 6, {10, 2, 10, 4, QStringLiteral("ni hao xyz")}, std::nullopt},
        {"the report's cursor at the start, the object's caret at the end (GTK 4)", field, 4, {10, 4, 10, 0, field}, 10},
        {"text that fits at either end: no telling which", QStringLiteral("aaaa"), 2, {4, 2, 4, 0, QStringLiteral("aaaaaa")}, std::nullopt},
        {"a character outside the Basic Plane before it", emoji, 8, {8, 2, 8, 0, emoji}, 3},
        {"the bus counting it as two: offsets disagree", emoji, 8, {9, 3, 9, 0, emoji}, std::nullopt},
    };
    for (const TieCase &c : cases) {
        // The cursor is passed as the anchor too, which makes a report without a selection. The
        // result is used unchecked, so a row's cursor must lie within its text.
        const SurroundingText report = *SurroundingText::fromCodePoints(c.reported, c.cursor, c.cursor);
        const std::optional<SurroundingText> tied = selectionTiedToReport(report, c.accessible);
        // Stops the test on a mismatch, so below this point a tied result means the row has an
        // anchor to compare with.
        ASSERT_EQ(tied.has_value(), c.anchor.has_value()) << c.name;
        if (!tied)
            continue;
        EXPECT_EQ(tied->text(), report.text()) << c.name;
        EXPECT_EQ(tied->cursor(), report.cursor()) << c.name;
        // In the row with the emoji, the selection starts at character 2 and the anchor is 3,
        // because U+1F600 takes two units.
        EXPECT_EQ(tied->anchor(), *c.anchor) << c.name;
    }
}

TEST(AccessibleSelectionTest, AReportThatShowsASelectionOrCountsUtf16KeepsItsOwn)
{
    const QString field = QStringLiteral("abc ni hao xyz");
    // The same field and selection as the bus reports, but the report already shows it, so there
    // is nothing to add and the result is empty.
    const SurroundingText selected = *SurroundingText::fromCodePoints(field, 10, 4);
    EXPECT_FALSE(selectionTiedToReport(selected, {10, 4, 10, 0, field}));

    // The span asked for is in characters whatever the client counts in.
    const SurroundingText qt = *SurroundingText::fromUtf16(QStringLiteral("\U0001F600 ni"), 5, 5, PositionUnit::utf16);
    EXPECT_EQ(reportSpan(qt).before, 4);
    EXPECT_EQ(reportSpan(qt).after, 0);
    const std::optional<SurroundingText> tied = selectionTiedToReport(qt, {4, 2, 4, 0, qt.text()});
    ASSERT_TRUE(tied);
    // Characters 2 to 4 are units 3 to 5, given as start 3 and length 2.
    EXPECT_EQ(tied->selection(), (TextRange{3, 2}));
    // Deletions still go in the client's own unit.
    EXPECT_EQ(tied->editReplacing(TextRange{3, 2}), SurroundingEdit{});
}

// Without a selection: the report is the field as it is only where the
// object's caret and the text around it are the report's; a report older
// than the field (keys applied since) takes the object's caret and
// selection only where it holds the object's whole text, unchanged.
TEST(AccessibleSelectionTest, AReportIsTheFieldNowOrOlderThanIt)
{
    const QString typed = QStringLiteral("ni hao");
    const QString emoji = QStringLiteral("\U0001F600 ni hao");
    // The two expectations are independent. A window inside a longer object can be current and
    // still give no newer state, as the report holds 6 of the object's 10 characters. A caret
    // moved within the whole text is not current but does give one.
    const struct {
        const char *name;
        QString reported;
        quint32 cursor;
        AccessibleTextSelection accessible;
        bool current;
        // The window with the object's caret and selection (UTF-16 cursor,
        // anchor), where the report is older than the field.
        std::optional<std::pair<qint64, qint64>> newer;
    } cases[] = {
        {"the caret where the report has it", typed, 6, {6, 6, 6, 0, typed, 6}, true, std::pair{6, 6}},
        {"a window inside a longer object", typed, 6, {10, 10, 10, 4, typed, 10}, true, std::nullopt},
        {"the caret moved on since", typed, 6, {3, 3, 3, 0, typed, 6}, false, std::pair{3, 3}},
        {"a selection made since", typed, 6, {3, 3, 6, 0, typed, 6}, false, std::pair{3, 6}},
        {"text typed since", typed, 6, {7, 7, 7, 0, typed + u'x', 7}, false, std::nullopt},
        {"the caret moved in a longer object", typed, 6, {7, 7, 7, 4, typed, 10}, false, std::nullopt},
        {"text read from elsewhere", typed, 6, {6, 6, 6, 1, typed, 7}, false, std::nullopt},
        {"a character outside the Basic Plane, caret moved", emoji, 8, {1, 1, 1, 0, emoji, 8}, false, std::pair{2, 2}},
    };
    for (const auto &c : cases) {
        const SurroundingText report = *SurroundingText::fromCodePoints(c.reported, c.cursor, c.cursor);
        EXPECT_EQ(caretTiedToReport(report, c.accessible), c.current) << c.name;
        const std::optional<SurroundingText> newer = reportWithObjectSelection(report, c.accessible);
        ASSERT_EQ(newer.has_value(), c.newer.has_value()) << c.name;
        if (!newer)
            continue;
        EXPECT_EQ(newer->text(), report.text()) << c.name;
        // For the emoji row the object's caret is at character 1, just after U+1F600, which is
        // unit 2 for both cursor and anchor.
        EXPECT_EQ(std::pair(newer->cursor(), newer->anchor()), *c.newer) << c.name;
    }
}

// The accessible text alone: the window it gives around a selection, and
// the reading after a commit over that selection.
TEST(AccessibleSelectionTest, AWindowOfTheAccessibleTextAloneAndItsReadBack)
{
    const QString field = QStringLiteral("abc ni hao xyz");
    // Positions are shifted by the offset of the text read: with reading from 2, caret 6 and
    // selection end 12 become 4 and 10. A window needs both ends inside the text read, so a
    // selection starting at 1 gives none, and neither does a caret at 20 where the text ends at
    // 14.
    const struct {
        const char *name;
        AccessibleTextSelection accessible;
        std::optional<std::pair<qint64, qint64>> cursorAndAnchor; // UTF-16
    } windows[] = {
        {"caret at the end", {10, 4, 10, 0, field, 14, true}, std::pair{10, 4}},
        {"caret at the start, read from within", {6, 6, 12, 2, field.mid(2), 14, true}, std::pair{4, 10}},
        {"the caret alone", {10, 10, 10, 0, field, 14, true}, std::pair{10, 10}},
        {"a character outside the Basic Plane", {3, 1, 3, 0, QStringLiteral("\U0001F600ab"), 3, true}, std::pair{4, 2}},
        {"caret at neither end", {8, 4, 10, 0, field, 14, true}, std::nullopt},
        {"selection before the text read", {10, 1, 10, 2, field.mid(2), 14, true}, std::nullopt},
        {"caret past the text read", {20, 4, 20, 0, field, 30, true}, std::nullopt},
    };
    for (const auto &c : windows) {
        const std::optional<SurroundingText> window = accessibleWindow(c.accessible);
        ASSERT_EQ(window.has_value(), c.cursorAndAnchor.has_value()) << c.name;
        if (!window)
            continue;
        EXPECT_EQ(window->text(), c.accessible.text) << c.name;
        EXPECT_EQ(std::pair(window->cursor(), window->anchor()), *c.cursorAndAnchor) << c.name;
    }

    using View = AccessibleWriteView;
    // "abc ni hao xyz" in a longer field, "ni hao" selected, read from "c".
    const AccessibleTextSelection before{10, 4, 10, 2, QStringLiteral("c ni hao xyz"), 20, true};
    const QString committed = QStringLiteral("你好");
    // Matching text is not enough: caret, selection, offset and length must fit too. A length of
    // 15 differs although the text read looks right, and a commit put beside the selection gives
    // itself away with 22. An unchanged field counts as not yet written, even when less of it was
    // read.
    const struct {
        const char *name;
        AccessibleTextSelection after;
        View view;
    } readBacks[] = {
        {"in its place, caret after it", {6, 6, 6, 2, QStringLiteral("c 你好 xyz"), 16, true}, View::written},
        {"decomposed by the application", {6, 6, 6, 2, QStringLiteral("c e\u0301 xyz"), 16, true}, View::written},
        {"unchanged, read as far", before, View::notYet},
        {"unchanged, read less far", {10, 4, 10, 2, QStringLiteral("c ni hao x"), 20, true}, View::notYet},
        {"the caret elsewhere", {10, 10, 10, 2, QStringLiteral("c 你好 xyz"), 16, true}, View::differs},
        {"still selected", {6, 4, 6, 2, QStringLiteral("c 你好 xyz"), 16, true}, View::differs},
        {"twice", {8, 8, 8, 2, QStringLiteral("c 你好你好 xyz"), 18, true}, View::differs},
        {"beside the selection", {6, 6, 6, 2, QStringLiteral("c 你好ni hao xyz"), 22, true}, View::differs},
        {"the rest of the field changed", {6, 6, 6, 2, QStringLiteral("c 你好 xyz"), 15, true}, View::differs},
        {"read from elsewhere", {6, 6, 6, 0, QStringLiteral("c 你好 xyz"), 16, true}, View::differs},
    };
    for (const auto &c : readBacks) {
        // The row is picked by the word in its name, so that word must stay. It commits the single
        // character U+00E9 and reads back "e" with U+0301, which is canonically equal and must
        // count as written. Being two characters long, it leads to the same caret 6 and length 16.
        const QString written = QString(c.name).contains(u"decomposed") ? QStringLiteral("\u00e9") : committed;
        EXPECT_EQ(judgeAccessibleWrite(before, written, c.after), c.view) << c.name;
    }
}

} // namespace
} // namespace quill
