/*
 * Checks the rules that decide which part of a text is captured and whether the typed text, called
 * the mirror, may stand in for what the host reports. The functions get everything they need as
 * arguments, so there is no fixture: most tests run a table of inputs and expected results and
 * name the failing row. In the inputs and results an empty optional means unknown or refused,
 * which is kept apart from 0 and from empty text.
 */
#include "inputmethod/capture/TextCapturePolicy.h"

#include "tests/inputmethod/InputMethodPrinters.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

namespace policy = TextCapturePolicy;
using policy::CaretDeletionState;

TEST(TextCapturePolicyTest, CaptureEnvelopes)
{
    // Markers are tried in a fixed order and each kind is taken once. In "* ## item" the list
    // marker goes first and then the heading. In "# - item" no list marker is found at the start,
    // the heading is taken, and the list is not tried again, so "- item" remains.
    const struct {
        const char *name;
        QString text;
        bool peel;
        // An empty prefix is not the same as none: it means there is an envelope from which
        // nothing was peeled in front.
        std::optional<QString> prefix; // nullopt: no envelope
        QString target;
    } cases[] = {
        {"quote, list item and task box", "> - [ ] two words", true, "> - [ ] ", "two words"},
        {"without peeling the markers stay", "> - [ ] two words", false, "", "> - [ ] two words"},
        {"nested quotes peel as one", "> > >  quoted", true, "> > >  ", "quoted"},
        {"numbered item and checked box", "  12) [x] done", true, "  12) [x] ", "done"},
        {"heading", "### Title  ", true, "### ", "Title"},
        {"a heading marker needs a blank", "#tag", true, "", "#tag"},
        {"seven hashes are no heading", "####### x", true, "", "####### x"},
        {"each marker once", "- - item", true, "- ", "- item"},
        {"heading does not come before a list", "# - item", true, "# ", "- item"},
        {"list then heading", "* ## item", true, "* ## ", "item"},
        {"digits beyond ASCII number an item", "\t٣. بند", true, "\t٣. ", "بند"},
        {"a letter first peels nothing", "a - b", true, "", "a - b"},
        {"blank lines go to prefix and suffix", "\n\n  nihao\t\n", false, "\n\n  ", "nihao"},
        {"ideographic space is white space", "\u3000你好\u3000", false, "\u3000", "你好"},
        {"surrogate pairs stay whole", " \U0001F600 ", false, " ", "\U0001F600"},
        {"only spaces and line breaks", " \n\t\r\n ", false, std::nullopt, ""},
        {"only a list marker", "-   ", true, std::nullopt, ""},
        {"empty", "", true, std::nullopt, ""},
    };
    for (const auto &c : cases) {
        const std::optional<policy::CaptureEnvelope> envelope = policy::captureEnvelope(c.text, c.peel);
        // No envelope is expected when nothing but blanks or markers would be left as the target.
        if (!c.prefix) {
            EXPECT_FALSE(envelope.has_value()) << c.name;
            continue;
        }
        ASSERT_TRUE(envelope.has_value()) << c.name;
        EXPECT_EQ(envelope->preservedPrefix, *c.prefix) << c.name;
        EXPECT_EQ(envelope->conversionTarget, c.target) << c.name;
        EXPECT_EQ(envelope->sourceText, c.text) << c.name;
        // Prefix, target and suffix must join up to the input again, so that replacing the target
        // alone loses no character around it.
        EXPECT_EQ(envelope->preservedPrefix + envelope->conversionTarget + envelope->preservedSuffix, c.text) << c.name;
        // The range is relative to the source text and counts UTF-16 units: for the emoji between
        // two blanks it is {1, 2}, because the emoji takes two units.
        EXPECT_EQ(envelope->conversionTargetRelativeRange,
                  (TextRange{envelope->preservedPrefix.size(), envelope->conversionTarget.size()}))
            << c.name;
    }
}

TEST(TextCapturePolicyTest, UnpairedSurrogateStopsTheTrim)
{
    // The high surrogate is followed by a blank instead of its other half. The blank must still be
    // trimmed, and the surrogate, which is not white space, ends the trim and stays in the target.
    const QString text = QStringLiteral(" ab") + QChar(0xD83D) + QStringLiteral(" ");
    const std::optional<policy::CaptureEnvelope> envelope = policy::captureEnvelope(text, false);
    ASSERT_TRUE(envelope.has_value());
    EXPECT_EQ(envelope->conversionTarget, QStringLiteral("ab") + QChar(0xD83D));
}

TEST(TextCapturePolicyTest, ReversedReadbackRepair)
{
    const struct {
        const char *name;
        QString paragraph;
        QString mirror;
        std::optional<qint64> location;
        qint64 selectionLength;
        // Only a reported length of 0 allows the repair; a length that is not known refuses it
        // just as 1 does.
        std::optional<qint64> reportedLength;
        std::optional<QString> repaired;
    } cases[] = {
        {"reversed typed text", "oah in", "ni hao", 0, 0, 0, "ni hao"},
        {"letter case ignored, mirror trimmed", "  OAH IN\n", " ni hao ", 1, 0, 0, "ni hao"},
        {"earlier text after the reversed part", "oah inxyz", "ni hao", 0, 0, 0, "ni hao"},
        {"reversed by characters, not units", "ae\u0301", "e\u0301a", 0, 0, 0, "e\u0301a"},
        {"read back in order", "ni hao", "ni hao", 0, 0, 0, std::nullopt},
        {"not the typed text", "abc", "ni hao", 0, 0, 0, std::nullopt},
        {"non-empty selection", "oah in", "ni hao", 0, 1, 0, std::nullopt},
        {"reported length 1", "oah in", "ni hao", 0, 0, 1, std::nullopt},
        {"unknown reported length", "oah in", "ni hao", 0, 0, std::nullopt, std::nullopt},
        {"caret beyond 1", "oah in", "ni hao", 2, 0, 0, std::nullopt},
        {"unknown caret", "oah in", "ni hao", std::nullopt, 0, 0, std::nullopt},
        {"caret not before the mirror's end", "ab", "a ", 1, 0, 0, std::nullopt},
        {"blank mirror", "oah in", " \n", 0, 0, 0, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(policy::normalizeReversedReadback(c.paragraph, c.mirror, c.location, c.selectionLength,
                                                    c.reportedLength),
                  c.repaired)
            << c.name;
}

TEST(TextCapturePolicyTest, TypedBufferBeforeCaret)
{
    // The text has 17 units, so it spans 10 to 27. A caret at 21 has 11 units of it in front,
    // "hello nihao", which ends with the 5 units of the mirror. The range therefore starts at 10 +
    // 11 - 5 = 16.
    const QString paragraph = QStringLiteral("hello nihao world"); // at 10 in the document
    const struct {
        const char *name;
        // Unlike the reversed repair, this comparison respects case. The mirror must also fit
        // between the paragraph's start and the caret: at 15 only 5 units are there, too few for
        // the 11 of "hello nihao".
        QString mirror;
        std::optional<qint64> caret;
        qint64 selectionLength;
        std::optional<qint64> paragraphLocation;
        // The length the host claims is passed beside the text. With 18 claimed and 17 read, the
        // text is incomplete, its offsets cannot be relied on, and there is no range.
        qint64 paragraphLength;
        std::optional<TextRange> range;
    } cases[] = {
        {"inside the paragraph", "nihao", 21, 0, 10, 17, TextRange{16, 5}},
        {"at the paragraph's end", "world", 27, 0, 10, 17, TextRange{22, 5}},
        {"whole paragraph", paragraph, 27, 0, 10, 17, TextRange{10, 17}},
        {"case must match", "NIHAO", 21, 0, 10, 17, std::nullopt},
        {"text before the caret differs", "nihao", 22, 0, 10, 17, std::nullopt},
        {"paragraph read short", "nihao", 21, 0, 10, 18, std::nullopt},
        {"selection", "nihao", 21, 1, 10, 17, std::nullopt},
        {"caret at the paragraph's start", "nihao", 10, 0, 10, 17, std::nullopt},
        {"caret past the paragraph", "world", 28, 0, 10, 17, std::nullopt},
        {"mirror longer than the text before the caret", "hello nihao", 15, 0, 10, 17, std::nullopt},
        {"unknown caret", "nihao", std::nullopt, 0, 10, 17, std::nullopt},
        {"unknown paragraph", "nihao", 21, 0, std::nullopt, 17, std::nullopt},
        {"empty mirror", "", 21, 0, 10, 17, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(policy::typedBufferRangeBeforeCaret(c.mirror, c.caret, c.selectionLength, paragraph,
                                                      c.paragraphLocation, c.paragraphLength),
                  c.range)
            << c.name;
}

TEST(TextCapturePolicyTest, CaretDeletionStates)
{
    // The expected caret is where it should stand once all deletions have arrived. With 10
    // expected and 2 deletions, 10 is ready, 11 and 12 are still waiting, and 13 is further away
    // than the deletions can explain. A caret before 10, a selection or an unknown position is
    // invalid.
    const struct {
        std::optional<qint64> caret;
        qint64 selectionLength;
        std::optional<qint64> expected;
        qint64 deletes;
        CaretDeletionState state;
    } cases[] = {
        {10, 0, 10, 3, CaretDeletionState::ready},
        {11, 0, 10, 2, CaretDeletionState::waiting},
        {12, 0, 10, 2, CaretDeletionState::waiting},
        {13, 0, 10, 2, CaretDeletionState::invalid},
        {9, 0, 10, 2, CaretDeletionState::invalid},
        {11, 1, 10, 2, CaretDeletionState::invalid},
        {std::nullopt, 0, 10, 2, CaretDeletionState::invalid},
        {10, 0, std::nullopt, 2, CaretDeletionState::invalid},
    };
    // An unknown position prints as -1, which no real offset can be.
    for (const auto &c : cases)
        EXPECT_EQ(policy::caretDeletionState(c.caret, c.selectionLength, c.expected, c.deletes), c.state)
            << c.caret.value_or(-1) << " expecting " << c.expected.value_or(-1);
    EXPECT_EQ(rawValue(CaretDeletionState::waiting), "waiting");
    EXPECT_EQ(rawValue(policy::SourcePresence::unknown), "unknown");
}

TEST(TextCapturePolicyTest, UntrackableCharacters)
{
    // A complete surrogate pair such as the emoji is accepted, while half of one is not. Tab and
    // carriage return count as control characters here, although they are ordinary in text.
    const struct {
        QString text;
        bool untrackable;
    } cases[] = {
        {"", false},
        {"nihao", false},
        {"你好", false},
        {"\U0001F600", false},
        {"a\tb", true},
        {"\x1b", true},
        {"\r", true},
        {"a\u200Db", true},        // a format character
        {"\u0378", true},          // unassigned
        {"\uFFFF", true},          // a noncharacter
        {QString(QChar(0xDC00)), true}, // unpaired surrogate
    };
    for (const auto &c : cases)
        EXPECT_EQ(policy::containsUntrackableCharacters(c.text), c.untrackable) << c.text.toStdString();
}

TEST(TextCapturePolicyTest, HostSets)
{
    // Both sets are compared whole, so adding or removing a host has to be matched here.
    EXPECT_EQ(policy::browserBundleIdentifiers(), QSet<QString>{"firefox"});
    EXPECT_EQ(policy::terminalBundleIdentifiers(),
              (QSet<QString>{"gnome-terminal", "konsole", "code", "unknown:xim", "unknown:glfw"}));
    // Either condition is enough: a listed host without the flag, or the flag with a host that is
    // not listed.
    EXPECT_TRUE(policy::isTerminalLikeHost(QStringLiteral("unknown:glfw"), false));
    EXPECT_TRUE(policy::isTerminalLikeHost(QStringLiteral("gedit"), true));
    // Names are matched exactly, letter case included, and the "unknown:" prefix alone does not
    // make a host a terminal.
    EXPECT_FALSE(policy::isTerminalLikeHost(QStringLiteral("Konsole"), false));
    EXPECT_FALSE(policy::isTerminalLikeHost(QStringLiteral("unknown:qt"), false));
}

} // namespace
} // namespace quill
