/*
 * Checks the text helpers against tables of short strings with known Unicode behaviour: trimming,
 * stepping by grapheme, visiting code points, normalizing and lowercasing. Inputs are written as
 * UTF-16 literals and turned into QString by one small helper, so positions and lengths below are
 * in UTF-16 units unless a column says otherwise. Related functions are checked against each other
 * as well, such as blankness against trimming and forward steps against backward ones. The tests
 * share no state and can run in any order.
 */
#include "platform/text/Text.h"

#include <QList>

#include <gtest/gtest.h>

namespace quill::text {
namespace {

// Reads up to the terminating zero, so a case cannot contain U+0000. It lets the tables hold plain
// pointers.
QString u(const char16_t *text)
{
    return QString::fromUtf16(text);
}

TEST(TextTrimTest, TrimsThePlatformSetsOnly)
{
    // Each text has two expected results, because the two trims differ in whether spaces count.
    // U+3000 goes with the first and stays with the second, while U+2028 goes with both.
    const struct {
        const char16_t *text;
        const char16_t *whitespaceAndNewlines;
        const char16_t *newlines;
    } cases[] = {
        {u"", u"", u""},
        {u"abc", u"abc", u"abc"},
        {u" \t\n abc \r\n", u"abc", u" \t\n abc "},
        {u"\u2028abc\u2029", u"abc", u"abc"},                       // line / paragraph separators
        {u"\u0085abc\u000B\u000C", u"abc", u"abc"},                 // NEL, VT, FF
        {u"\u00A0\u3000abc\u2003\u202F", u"abc", u"\u00A0\u3000abc\u2003\u202F"}, // no-break and ideographic spaces
        {u"\u200Babc\u200B", u"\u200Babc\u200B", u"\u200Babc\u200B"},  // zero-width space is not white space
        {u"\uFEFFabc", u"\uFEFFabc", u"\uFEFFabc"},
        {u"\na b\n", u"a b", u"a b"},                               // inner spaces stay
        {u" \U0001F600 ", u"\U0001F600", u" \U0001F600 "},
        {u"\u3000\n\u2028", u"", u"\u3000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(u(c.text).toStdString());
        EXPECT_EQ(trimmingWhitespaceAndNewlines(u(c.text)), u(c.whitespaceAndNewlines));
        EXPECT_EQ(trimmingNewlines(u(c.text)), u(c.newlines));
        // Blank means that trimming white space and newlines leaves nothing, so the expected value
        // comes from that column. The empty text is blank too.
        EXPECT_EQ(isBlank(u(c.text)), u(c.whitespaceAndNewlines).isEmpty());
    }
}

TEST(TextTrimTest, UnpairedSurrogatesAreNotWhiteSpace)
{
    // The high surrogate is followed by a space, so it pairs with nothing. Trimming has to take
    // the spaces on both sides and leave the lone unit as it is.
    const QString lone = QString(u' ') + QChar(0xD800) + u' ';
    EXPECT_EQ(trimmingWhitespaceAndNewlines(lone), QString(QChar(0xD800)));
    EXPECT_FALSE(isBlank(lone));
}

TEST(TextGraphemeTest, CountsAndStepsWholeCharacters)
{
    // The two counts differ wherever several code points make one visible character. The family is
    // four people and three joiners, so 7 code points but 1 grapheme.
    const struct {
        const char16_t *text;
        qsizetype graphemes;
        qsizetype codePoints;
    } cases[] = {
        {u"", 0, 0},
        {u"abc", 3, 3},
        {u"e\u0301", 1, 2},                                       // combining acute
        {u"\u1100\u1161\u11A8", 1, 3},                            // Hangul jamo L V T
        {u"\uD55C\uAD6D\uC5B4", 3, 3},                            // Hangul syllables
        {u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", 1, 7}, // family ZWJ sequence
        {u"\U0001F1E8\U0001F1F3\U0001F1FA\U0001F1F8", 2, 4},      // two flags
        {u"\U0001F44D\U0001F3FD", 1, 2},                          // skin tone modifier
        {u"a\r\nb", 3, 4},                                        // CR LF is one character
        {u"中文😀", 3, 3},
    };
    for (const auto &c : cases) {
        const QString text = u(c.text);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(graphemeCount(text), c.graphemes);
        EXPECT_EQ(codePointCount(text), c.codePoints);

        // Stepping forward and back visits the same boundaries.
        QList<qsizetype> forward{0};
        // Each step must land beyond the position it started from, or the loop would not end. For
        // "a\r\nb" the list becomes 0, 1, 3, 4, with no stop between CR and LF.
        for (qsizetype p = 0; p < text.size();)
            forward.append(p = nextGraphemeBoundary(text, p));
        QList<qsizetype> backward{text.size()};
        for (qsizetype p = text.size(); p > 0;)
            backward.prepend(p = previousGraphemeBoundary(text, p));
        // The list includes the starting 0, so it is one longer than the number of graphemes. For
        // the empty text neither loop runs, and both lists hold just 0.
        EXPECT_EQ(forward.size() - 1, c.graphemes);
        EXPECT_EQ(forward, backward);
    }
}

TEST(TextGraphemeTest, PrefixesSuffixesAndClampedPositions)
{
    // The boundaries are 0, 1, 5, 7 and 8: "a" takes one unit, the flag four, "e" with its mark
    // two, and "z" one.
    const QString text = u(u"a\U0001F1E8\U0001F1F3e\u0301z");
    EXPECT_EQ(prefixGraphemes(text, 2), u(u"a\U0001F1E8\U0001F1F3"));
    EXPECT_EQ(suffixGraphemes(text, 2), u(u"e\u0301z"));
    EXPECT_EQ(prefixGraphemes(text, 0), QString());
    // A count below zero gives nothing, as zero does. One beyond the number of characters gives
    // the whole text.
    EXPECT_EQ(suffixGraphemes(text, -1), QString());
    EXPECT_EQ(prefixGraphemes(text, 99), text);
    EXPECT_EQ(suffixGraphemes(text, 99), text);

    EXPECT_EQ(nextGraphemeBoundary(text, 1), 5);      // over the whole flag
    EXPECT_EQ(nextGraphemeBoundary(text, 2), 5);      // from inside the flag
    EXPECT_EQ(previousGraphemeBoundary(text, 7), 5);  // back over e + combining mark
    // Positions outside the text are pulled to its nearest end first. -5 acts as 0, so the next
    // boundary is 1, and 100 acts as 8, so the previous one is 7.
    EXPECT_EQ(nextGraphemeBoundary(text, -5), 1);
    EXPECT_EQ(nextGraphemeBoundary(text, 100), text.size());
    EXPECT_EQ(previousGraphemeBoundary(text, 0), 0);
    EXPECT_EQ(previousGraphemeBoundary(text, 100), 7);
}

TEST(TextCodePointTest, VisitsScalarsAndReplacesUnpairedSurrogates)
{
    // Five units that make four code points. The low surrogate has no high one before it and the
    // last high one has nothing after it, while the pair between them must still be read as one
    // scalar.
    const QString text = QStringLiteral("a") + QChar(0xDC00) + u(u"\U0001F600") + QChar(0xD800);
    QList<char32_t> seen;
    forEachCodePoint(text, [&](char32_t c) { seen.append(c); });
    EXPECT_EQ(seen, (QList<char32_t>{U'a', 0xFFFD, 0x1F600, 0xFFFD}));
    EXPECT_EQ(codePointCount(text), 4);
}

TEST(TextNormalizationTest, ComparesByCanonicalEquivalence)
{
    // Equal here means the same after canonical decomposition and ordering. The ligature U+FB01 is
    // related to "fi" by compatibility alone, so it must stay different.
    const struct {
        const char16_t *a;
        const char16_t *b;
        bool equal;
    } cases[] = {
        {u"caf\u00E9", u"cafe\u0301", true},
        {u"\uAC00", u"\u1100\u1161", true},        // Hangul syllable and its jamo
        {u"\u212B", u"\u00C5", true},              // Angstrom sign is canonically A-ring
        {u"q\u0323\u0307", u"q\u0307\u0323", true}, // combining marks reorder
        {u"\uFB01", u"fi", false},                 // compatibility only
        {u"e", u"\u00E9", false},
        {u"", u"", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(u(c.a).toStdString());
        EXPECT_EQ(canonicallyEqual(u(c.a), u(c.b)), c.equal);
        // Asked both ways round, since the answer may not depend on which side is already
        // composed.
        EXPECT_EQ(canonicallyEqual(u(c.b), u(c.a)), c.equal);
    }
    EXPECT_EQ(nfc(u(u"cafe\u0301")), u(u"caf\u00E9"));
}

TEST(TextCaseTest, LowercasesFullyInTheRootLocale)
{
    // Full mappings can change the length: U+0130 becomes "i" plus U+0307. They can also depend on
    // position: of the two capital sigmas in one word, the first becomes U+03C3 and the last,
    // ending the word, U+03C2.
    const struct {
        const char16_t *text;
        const char16_t *lower;
    } cases[] = {
        {u"Hello WORLD", u"hello world"},
        {u"\u0130stanbul", u"i\u0307stanbul"}, // dotted capital I: full mapping, not Turkish
        {u"I", u"i"},                          // not dotless
        {u"\u1E9E", u"\u00DF"},                 // capital sharp s
        {u"\u03A3\u039F\u03A6\u039F\u03A3", u"\u03C3\u03BF\u03C6\u03BF\u03C2"}, // final sigma
        {u"\U00010400", u"\U00010428"},         // Deseret, outside the BMP
        {u"中文 ÀÉ", u"中文 àé"},
        {u"", u""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(u(c.text).toStdString());
        EXPECT_EQ(lowercasedRoot(u(c.text)), u(c.lower));
    }
}

} // namespace
} // namespace quill::text
