/*
 * Pins down the behaviour of Regex over ICU syntax: compilation, searching, windows, replacement,
 * moves and the limits on runaway matching. Results come in two layers, an outer expected that
 * holds an error when matching was abandoned and an inner value that says whether anything was
 * found. The tests keep these apart, so that "no match" is reported only after the search really
 * finished. Positions and lengths are counted in UTF-16 units throughout.
 */
#include "platform/text/Regex.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

QString u(const char16_t *text)
{
    return QString::fromUtf16(text);
}

TEST(RegexTest, PatternsThatDoNotCompileAreInvalidAndMatchNothing)
{
    // These fail for different reasons, such as an unclosed group, a reversed repeat range and a
    // look-behind of unbounded length. Searching with them yields ordinary empty results rather
    // than errors, and replaceAll hands the subject back unchanged.
    for (const char *pattern : {"(", "[a-", "a{2,1}", "(?<=a+)b", "\\p{NoSuchProperty}", "*"}) {
        SCOPED_TRACE(pattern);
        const Regex regex(QString::fromLatin1(pattern));
        EXPECT_FALSE(regex.isValid());
        EXPECT_EQ(regex.pattern(), QString::fromLatin1(pattern));
        EXPECT_EQ(regex.contains("a(b"), false);
        EXPECT_EQ(regex.firstMatch("a(b"), std::nullopt);
        EXPECT_EQ(regex.allMatches("a(b"), QList<RegexMatch>{});
        EXPECT_EQ(regex.replaceAll("a(b", "x"), "a(b");
    }
}

TEST(RegexTest, MatchesWithIcuSyntaxAndOptions)
{
    const struct {
        const char16_t *pattern;
        int options;
        const char16_t *subject;
        bool matches;
    } cases[] = {
        {u"hello", Regex::none, u"Say HELLO", false},
        {u"hello", Regex::caseInsensitive, u"Say HELLO", true},
        {u"stra\u00DFe", Regex::caseInsensitive, u"STRASSE", true}, // full case folding
        {u"\\p{Han}+", Regex::none, u"abc中文", true},
        {u"\\p{Han}", Regex::none, u"かな", false},
        {u"(?<=\\$)\\d+", Regex::none, u"cost $42", true},
        {u"(?<=\\$)\\d+", Regex::none, u"cost 42", false},
        {u"(?<!un)done", Regex::none, u"undone", false},
        {u"\\Aabc", Regex::none, u"xabc", false},
        {u"^\\d+$", Regex::none, u"\uFF11\uFF12\u0663", true}, // Unicode digits
        {u"\\bcat\\b", Regex::none, u"concat cat", true},
        {u"\\bcat\\b", Regex::none, u"concatenate", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(u(c.pattern).toStdString() + " ~ " + u(c.subject).toStdString());
        const Regex regex(u(c.pattern), c.options);
        // An invalid pattern also reports no match, so without this check the rows expecting false
        // could pass for the wrong reason.
        ASSERT_TRUE(regex.isValid());
        EXPECT_EQ(regex.contains(u(c.subject)), c.matches);
    }
}

TEST(RegexTest, ReportsGroupRangesInUtf16Units)
{
    // The emoji before the match takes two UTF-16 units.
    const QString subject = u(u"\U0001F600 key=\u4E2D\u6587;");
    const Regex regex(QStringLiteral("(\\w+)=(\\p{Han}+)(x)?;"));
    const auto result = regex.firstMatch(subject);
    // The outer check rules out an error and the inner one an absent match; both must hold before
    // the double dereference below.
    ASSERT_TRUE(result.has_value() && result->has_value());
    const RegexMatch &match = **result;
    // The emoji fills units 0 and 1 and the space unit 2, so the match starts at 3 and covers 3 +
    // 1 + 2 + 1 = 7 units.
    EXPECT_EQ(match.range, (RegexRange{3, 7}));
    ASSERT_EQ(match.groups.size(), 3);
    // The groups list leaves out the whole match, so groups[0] is group 1, whereas captured()
    // numbers groups from 1 and uses 0 for the whole match.
    EXPECT_EQ(match.groups[0], (RegexRange{3, 3}));
    EXPECT_EQ(match.groups[1], (RegexRange{7, 2}));
    EXPECT_FALSE(match.groups[2].isValid()); // did not take part
    EXPECT_EQ(match.groups[2].start, -1);
    EXPECT_EQ(match.captured(subject), u(u"key=\u4E2D\u6587;"));
    EXPECT_EQ(match.captured(subject, 2), u(u"\u4E2D\u6587"));
    // Group 3 exists but did not take part and group 4 is not in the pattern; both give a null
    // string.
    EXPECT_TRUE(match.captured(subject, 3).isNull());
    EXPECT_TRUE(match.captured(subject, 4).isNull());
}

TEST(RegexTest, FindsFromAPositionAndListsEveryMatch)
{
    const QString subject = u(u"a1 \U0001F600b22 c333");
    const Regex regex(QStringLiteral("[a-z](\\d+)"));
    ASSERT_TRUE(regex.isValid());

    const QList<RegexMatch> matches = regex.allMatches(subject).value();
    QList<RegexRange> ranges;
    for (const RegexMatch &m : matches)
        ranges.append(m.range);
    EXPECT_EQ(ranges, (QList<RegexRange>{{0, 2}, {5, 3}, {9, 4}}));

    // Position 6 lies just after the "b" of "b22", so that match can no longer begin and the
    // search moves on to "c333".
    const auto fromMiddle = regex.firstMatch(subject, 6).value();
    ASSERT_TRUE(fromMiddle.has_value());
    EXPECT_EQ(fromMiddle->captured(subject, 1), "333");
    // A start beyond the end of the subject is an ordinary no match, not an error.
    EXPECT_EQ(regex.firstMatch(subject, subject.size() + 1), std::nullopt);

    // A window: the match stays inside it, look-behind and \b see past its
    // edges, ^ still means the subject's start.
    const QString words = QStringLiteral("concatenate cat");
    // A default RegexRange stands for no match, while value() throws if the search ended in an
    // error.
    const auto inside = [&](const char *pattern, qsizetype from, qsizetype to) {
        const auto match = Regex(QString::fromLatin1(pattern)).firstMatch(words, from, to).value();
        return match ? match->range : RegexRange{};
    };
    // In "concatenate cat" the window 3 to 6 holds just "cat", so \w* cannot run on into "enate".
    // With \b the search skips position 3, which follows an "n", and finds the word at 12.
    EXPECT_EQ(inside("cat\\w*", 3, 6), (RegexRange{3, 3}));
    EXPECT_EQ(inside("(?<=con)cat", 3, 6), (RegexRange{3, 3}));
    EXPECT_EQ(inside("\\bcat", 3, 15), (RegexRange{12, 3}));
    EXPECT_EQ(inside("^cat", 12, 15), RegexRange{});

    // Empty matches advance instead of looping.
    EXPECT_EQ(Regex("x*").allMatches("ab")->size(), 3);
}

TEST(RegexTest, ReplacesEveryMatchWithGroupReferences)
{
    const Regex regex(QStringLiteral("(\\p{Han})(\\d)"));
    EXPECT_EQ(regex.replaceAll(u(u"\U0001F600中1文2"), "$2$1"), u(u"\U0001F6001中2文"));
    EXPECT_EQ(regex.replaceAll("none here", "$2$1"), "none here");
    // The backslash makes the dollar literal, so each of the two matched letters becomes "$".
    EXPECT_EQ(Regex("a", Regex::caseInsensitive).replaceAll("AaB", "\\$"), "$$B");
    // A reference to a group the pattern lacks is an error, not a silent copy.
    EXPECT_EQ(regex.replaceAll(u(u"中1"), "$7"), std::unexpected(RegexError::failed));
}

TEST(RegexTest, MovesKeepTheCompiledPattern)
{
    Regex a("b+");
    Regex b(std::move(a));
    EXPECT_EQ(b.contains("abbb"), true);
    // The target starts out invalid, so the assignment has to carry over validity along with the
    // compiled pattern.
    Regex c("(");
    c = std::move(b);
    EXPECT_TRUE(c.isValid());
    EXPECT_EQ(c.firstMatch("abbb")->value().range, (RegexRange{1, 3}));
}

QString repeated(const QString &unit, qsizetype count)
{
    return unit.repeated(count);
}

// Patterns that backtrack without end end in an error of their own: a check
// that reads "no match" there would pass text it never looked at.
TEST(RegexTest, RunawayMatchesEndInAnErrorInsteadOfNoMatch)
{
    // The two \s* around the optional slash can divide a run of spaces in many ways. With 20,000
    // spaces and no tag name after them, that is about 200 million splits to try.
    const QString reasoningTag = QStringLiteral("<\\s*/?\\s*(?:think|analysis|reasoning)[A-Za-z0-9_-]*\\b");
    const struct {
        QString pattern;
        int options;
        QString subject;
        RegexError error;
    } cases[] = {
        {"(a+)+$", Regex::none, repeated("a", 26) + "!", RegexError::timedOut},
        {reasoningTag, Regex::caseInsensitive, "<" + repeated(" ", 20000), RegexError::timedOut},
        {reasoningTag, Regex::caseInsensitive, "<" + repeated(" ", 65535), RegexError::timedOut},
        {"\\{[^}]*\\}", Regex::none, repeated("{", 20000), RegexError::timedOut},
        {"\\{[^}]*\\}", Regex::none, repeated("{", 65536), RegexError::timedOut},
        // Matches the empty string, yet never finishes trying.
        {"(|a)++", Regex::none, "", RegexError::stackOverflow},
        {"(|a)++", Regex::none, repeated("a", 65536), RegexError::stackOverflow},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern.toStdString() + " on " + std::to_string(c.subject.size()) + " units");
        const Regex regex(c.pattern, c.options);
        ASSERT_TRUE(regex.isValid());
        const auto unexpected = std::unexpected(c.error);
        // All four entry points must pass on the same error, so that no caller mistakes an
        // abandoned search for a clean result.
        EXPECT_EQ(regex.contains(c.subject), unexpected);
        EXPECT_EQ(regex.firstMatch(c.subject), unexpected);
        EXPECT_EQ(regex.allMatches(c.subject), unexpected);
        EXPECT_EQ(regex.replaceAll(c.subject, "x"), unexpected);
    }
}

TEST(RegexTest, OneBudgetCoversEveryMatchOfAList)
{
    // Each match alone is cheap: its look-ahead reads the rest of the subject
    // once. All of them together read it quadratically often.
    const Regex regex(QStringLiteral("a(?=(?:a|b)*$)"));
    const QString subject = repeated("a", 20000);
    // Starting halfway, the first match succeeds at once and its look-ahead reads about 10,000
    // units. Listing every match repeats that from all 20,000 positions, roughly 200 million
    // units, which exhausts a budget shared by the whole call.
    const auto first = regex.firstMatch(subject, subject.size() / 2);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->has_value());
    EXPECT_EQ(regex.allMatches(subject), std::unexpected(RegexError::timedOut));
    EXPECT_EQ(regex.replaceAll(subject, "b"), std::unexpected(RegexError::timedOut));
}

TEST(RegexTest, LinearPatternsFinishOnLargeSubjects)
{
    // The budget grows with the subject: ordinary patterns over 64 KB of text
    // with many matches stay well inside it.
    const QString text = repeated(QStringLiteral("word 42, (x) \u4E2D\u6587 https://a.example/b. "), 1800);
    // The phrase is 37 units long, so 1,800 copies give 66,600 units, just over the 65,536 wanted.
    ASSERT_GE(text.size(), 65536);
    // The last pattern is lazy and grows one unit at a time to the end of the text, so even a
    // single long match has to fit the budget.
    for (const char *pattern : {"\\w+", "\\d+(?:[.,]\\d+)*%?", "https?://[^\\s()]+", "(?:x|y|z|\\()+", "[\\s\\S]*?$"}) {
        SCOPED_TRACE(pattern);
        const auto matches = Regex(QString::fromLatin1(pattern)).allMatches(text);
        ASSERT_TRUE(matches.has_value());
        EXPECT_FALSE(matches->isEmpty());
    }
}

} // namespace
} // namespace quill
