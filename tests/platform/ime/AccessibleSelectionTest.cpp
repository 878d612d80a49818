#include "platform/ime/AccessibleSelection.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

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
    const QString field = QStringLiteral("abc ni hao xyz");
    const QString twice = QStringLiteral("ni hao ni hao");
    // U+1F600 before the selection: two UTF-16 units, one character.
    const QString emoji = QStringLiteral("\U0001F600 ni hao");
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
        const SurroundingText report = *SurroundingText::fromCodePoints(c.reported, c.cursor, c.cursor);
        const std::optional<SurroundingText> tied = selectionTiedToReport(report, c.accessible);
        ASSERT_EQ(tied.has_value(), c.anchor.has_value()) << c.name;
        if (!tied)
            continue;
        EXPECT_EQ(tied->text(), report.text()) << c.name;
        EXPECT_EQ(tied->cursor(), report.cursor()) << c.name;
        EXPECT_EQ(tied->anchor(), *c.anchor) << c.name;
    }
}

TEST(AccessibleSelectionTest, AReportThatShowsASelectionOrCountsUtf16KeepsItsOwn)
{
    const QString field = QStringLiteral("abc ni hao xyz");
    const SurroundingText selected = *SurroundingText::fromCodePoints(field, 10, 4);
    EXPECT_FALSE(selectionTiedToReport(selected, {10, 4, 10, 0, field}));

    // The span asked for is in characters whatever the client counts in.
    const SurroundingText qt = *SurroundingText::fromUtf16(QStringLiteral("\U0001F600 ni"), 5, 5, PositionUnit::utf16);
    EXPECT_EQ(reportSpan(qt).before, 4);
    EXPECT_EQ(reportSpan(qt).after, 0);
    const std::optional<SurroundingText> tied = selectionTiedToReport(qt, {4, 2, 4, 0, qt.text()});
    ASSERT_TRUE(tied);
    EXPECT_EQ(tied->selection(), (TextRange{3, 2}));
    // Deletions still go in the client's own unit.
    EXPECT_EQ(tied->editReplacing(TextRange{3, 2}), SurroundingEdit{});
}

} // namespace
} // namespace quill
