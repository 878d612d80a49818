/*
 * Checks how a window of text around the caret turns the positions a client reports into UTF-16
 * positions, and how the edits taken from it are counted back in the client's own units. The tests
 * build windows from a text, a cursor and an anchor, in that order; a factory that refuses its
 * input gives nothing, so the optional is either asserted first or dereferenced where the input is
 * known to fit. A range is a location and a length, an edit an offset from the caret and a length.
 */
#include "platform/ime/SurroundingText.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

// "a😀b": the emoji is one code point and two UTF-16 units.
const QString kEmojiText = QStringLiteral("a\U0001F600b");

TEST(SurroundingTextTest, CodePointPositionsBecomeUtf16Positions)
{
    // Code point 3 is the end of the text: "a" takes one unit, the emoji two and "b" one, so the
    // cursor becomes 1 + 2 + 1 = 4, while anchor 1 stays 1.
    const auto window = SurroundingText::fromCodePoints(kEmojiText, 3, 1);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->length(), 4);
    EXPECT_EQ(window->cursor(), 4);
    EXPECT_EQ(window->anchor(), 1);
    EXPECT_EQ(window->selection(), (TextRange{1, 3}));
    EXPECT_EQ(window->substring({1, 2}), QStringLiteral("\U0001F600"));
    // This range would end at 3 + 2 = 5, past the length of 4; it gives nothing rather than a
    // shortened text.
    EXPECT_EQ(window->substring({3, 2}), std::nullopt);
    EXPECT_EQ(window->substring({-1, 1}), std::nullopt);

    EXPECT_FALSE(SurroundingText::fromCodePoints(kEmojiText, 4, 4)) << "cursor past the end";
    EXPECT_FALSE(SurroundingText::fromUtf16(kEmojiText, 2, 2)) << "cursor inside a surrogate pair";
    // One unit over the limit is refused, even though the cursor itself is valid.
    EXPECT_FALSE(SurroundingText::fromUtf16(QString(SurroundingText::kMaxLength + 1, u'x'), 0, 0));
}

TEST(SurroundingTextTest, GnomeShellsByteOffsetsAreReadAsBytesUnlessTheyCannotBe)
{
    // "你好ni" takes 3 + 3 + 1 + 1 = 8 bytes, so bytes 8 and 6 are UTF-16 positions 4 and 2. Offset
    // 2 lies inside the first character and can only count code points. Offset 3 fits both
    // readings, after "你" or after "n", and since these differ the window is refused.
    const struct {
        const char *name;
        QString text;
        quint32 cursor;
        quint32 anchor;
        std::optional<TextRange> selection; // UTF-16; nothing: unusable
    } cases[] = {
        {"ASCII: bytes and code points agree", QStringLiteral("ni hao"), 6, 6, TextRange{6, 0}},
        {"after a write: bytes", QStringLiteral("你好"), 6, 6, TextRange{2, 0}},
        {"selection in bytes", QStringLiteral("你好ni"), 8, 6, TextRange{2, 2}},
        {"four-byte character", QStringLiteral("a😀b"), 5, 5, TextRange{3, 0}},
        {"no byte offset: code points", QStringLiteral("你好ni"), 2, 2, TextRange{2, 0}},
        {"bytes and code points name other places", QStringLiteral("你好ni hao"), 3, 3, std::nullopt},
        {"past the end either way", QStringLiteral("你好"), 7, 7, std::nullopt},
    };
    for (const auto &c : cases) {
        const auto window = SurroundingText::fromBytesOrCodePoints(c.text, c.cursor, c.anchor);
        EXPECT_EQ(window ? std::optional(window->selection()) : std::nullopt, c.selection) << c.name;
    }
    // Deletions still count code points, as GTK applies them.
    const auto window = SurroundingText::fromBytesOrCodePoints(QStringLiteral("你好ni"), 8, 8);
    ASSERT_TRUE(window);
    // Byte 8 is UTF-16 position 4, so the range covers four code points; counted in bytes the edit
    // would be {-8, 8}.
    EXPECT_EQ(window->editReplacing(TextRange{0, 4}), (SurroundingEdit{-4, 4}));
}

TEST(SurroundingTextTest, EditsReplaceOnlyRangesAroundTheCaret)
{
    // "one two three" with the caret after "two".
    const auto window = *SurroundingText::fromUtf16(QStringLiteral("one two three"), 7, 7);
    // No range stands for the caret itself, while no edit means that the range is refused.
    struct Case {
        std::optional<TextRange> range;
        std::optional<SurroundingEdit> edit;
    };
    // With the caret at 7, {4, 9} starts at 4 - 7 = -3 and ends at 13, just the length of the
    // text; {4, 10} would end at 14.
    const Case cases[] = {
        {std::nullopt, SurroundingEdit{0, 0}},  // at the caret
        {TextRange{4, 3}, SurroundingEdit{-3, 3}}, // ends at the caret
        {TextRange{7, 6}, SurroundingEdit{0, 6}},  // starts at the caret
        {TextRange{4, 9}, SurroundingEdit{-3, 9}}, // holds the caret
        {TextRange{7, 0}, SurroundingEdit{0, 0}},
        {TextRange{0, 3}, std::nullopt},           // before the caret, not touching it
        {TextRange{8, 5}, std::nullopt},           // after it
        {TextRange{4, 10}, std::nullopt},          // past the window
    };
    for (const Case &c : cases)
        EXPECT_EQ(window.editReplacing(c.range), c.edit) << (c.range ? c.range->location : -1);

    // Offsets count code points, and no edit splits a surrogate pair.
    const auto emoji = *SurroundingText::fromUtf16(kEmojiText, 4, 4);
    // The three units from 1 to 4 are the emoji and "b", thus two code points.
    EXPECT_EQ(emoji.editReplacing(TextRange{1, 3}), (SurroundingEdit{-2, 2}));
    EXPECT_EQ(emoji.editReplacing(TextRange{2, 2}), std::nullopt);

    // With a selection, only the selection itself.
    const auto selected = *SurroundingText::fromUtf16(QStringLiteral("one two three"), 7, 4);
    // A commit replaces the selection by itself, so nothing is left to delete around it.
    EXPECT_EQ(selected.editReplacing(TextRange{4, 3}), (SurroundingEdit{0, 0}));
    EXPECT_EQ(selected.editReplacing(TextRange{4, 9}), std::nullopt);
}

TEST(SurroundingTextTest, HostAppliesDeletionAndCommitAsTheEditSays)
{
    const auto window = *SurroundingText::fromUtf16(QStringLiteral("one two three"), 7, 7);
    // The edit {-3, 3} takes out "two" and leaves the caret at 4; the commit then puts one
    // character there and moves the caret to 5.
    const SurroundingText replaced = window.afterDeletion(*window.editReplacing(TextRange{4, 3})).afterCommit(QStringLiteral("2"));
    EXPECT_EQ(replaced, *SurroundingText::fromUtf16(QStringLiteral("one 2 three"), 5, 5));

    // Here the cursor is at the start of the selection and the anchor at its end; the commit
    // replaces the same three characters.
    const auto selected = *SurroundingText::fromUtf16(QStringLiteral("one two three"), 4, 7);
    EXPECT_EQ(selected.afterCommit(QStringLiteral("2")), *SurroundingText::fromUtf16(QStringLiteral("one 2 three"), 5, 5));

    // A deletion before the anchor moves it back; one reaching past the text stops at its end.
    EXPECT_EQ(selected.afterDeletion({-4, 2}), *SurroundingText::fromUtf16(QStringLiteral("e two three"), 2, 5));
    // Just six units follow the caret at 7 in a text of 13.
    EXPECT_EQ(window.afterDeletion({0, 99}), *SurroundingText::fromUtf16(QStringLiteral("one two"), 7, 7));
    const auto emoji = *SurroundingText::fromUtf16(kEmojiText, 3, 3);
    // One code point back from 3 is the whole emoji, both of its units.
    EXPECT_EQ(emoji.afterDeletion({-1, 1}).text(), QStringLiteral("ab"));
}

TEST(SurroundingTextTest, AClientCountingUtf16UnitsIsReadAndEditedInItsOwnUnits)
{
    // "😀ab" with the caret at its end: GTK says 3, Qt says 4.
    const QString text = QStringLiteral("\U0001F600ab");
    const auto gtk = SurroundingText::fromReported(text, 3, 3, PositionUnit::codePoints);
    const auto qt = SurroundingText::fromReported(text, 4, 4, PositionUnit::utf16);
    ASSERT_TRUE(gtk && qt);
    EXPECT_EQ(gtk->cursor(), 4);
    EXPECT_EQ(qt->cursor(), 4);
    // Both windows hold the same text and caret, but each counts its edits in the unit it was read
    // in.
    EXPECT_EQ(gtk->editReplacing(TextRange{0, 4}), (SurroundingEdit{-3, 3}));
    EXPECT_EQ(qt->editReplacing(TextRange{0, 4}), (SurroundingEdit{-4, 4}));
    EXPECT_EQ(qt->afterDeletion({-2, 2}).text(), QStringLiteral("\U0001F600"));
    EXPECT_FALSE(SurroundingText::fromReported(text, 1, 1, PositionUnit::utf16)) << "inside the emoji";
    EXPECT_FALSE(SurroundingText::fromReported(text, 4, 4, PositionUnit::codePoints)) << "past the end in code points";
}

} // namespace
} // namespace quill
