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
    for (const char *pattern : {"(", "[a-", "a{2,1}", "(?<=a+)b", "\\p{NoSuchProperty}", "*"}) {
        SCOPED_TRACE(pattern);
        const Regex regex(QString::fromLatin1(pattern));
        EXPECT_FALSE(regex.isValid());
        EXPECT_EQ(regex.pattern(), QString::fromLatin1(pattern));
        EXPECT_FALSE(regex.contains("a(b"));
        EXPECT_EQ(regex.firstMatch("a(b"), std::nullopt);
        EXPECT_TRUE(regex.allMatches("a(b").isEmpty());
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
        ASSERT_TRUE(regex.isValid());
        EXPECT_EQ(regex.contains(u(c.subject)), c.matches);
    }
}

TEST(RegexTest, ReportsGroupRangesInUtf16Units)
{
    // The emoji before the match takes two UTF-16 units.
    const QString subject = u(u"\U0001F600 key=\u4E2D\u6587;");
    const Regex regex(QStringLiteral("(\\w+)=(\\p{Han}+)(x)?;"));
    const std::optional<RegexMatch> match = regex.firstMatch(subject);
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->range, (RegexRange{3, 7}));
    ASSERT_EQ(match->groups.size(), 3);
    EXPECT_EQ(match->groups[0], (RegexRange{3, 3}));
    EXPECT_EQ(match->groups[1], (RegexRange{7, 2}));
    EXPECT_FALSE(match->groups[2].isValid()); // did not take part
    EXPECT_EQ(match->groups[2].start, -1);
    EXPECT_EQ(match->captured(subject), u(u"key=\u4E2D\u6587;"));
    EXPECT_EQ(match->captured(subject, 2), u(u"\u4E2D\u6587"));
    EXPECT_TRUE(match->captured(subject, 3).isNull());
    EXPECT_TRUE(match->captured(subject, 4).isNull());
}

TEST(RegexTest, FindsFromAPositionAndListsEveryMatch)
{
    const QString subject = u(u"a1 \U0001F600b22 c333");
    const Regex regex(QStringLiteral("[a-z](\\d+)"));
    ASSERT_TRUE(regex.isValid());

    QList<RegexRange> ranges;
    for (const RegexMatch &m : regex.allMatches(subject))
        ranges.append(m.range);
    EXPECT_EQ(ranges, (QList<RegexRange>{{0, 2}, {5, 3}, {9, 4}}));

    const auto fromMiddle = regex.firstMatch(subject, 6);
    ASSERT_TRUE(fromMiddle.has_value());
    EXPECT_EQ(fromMiddle->captured(subject, 1), "333");
    EXPECT_EQ(regex.firstMatch(subject, subject.size() + 1), std::nullopt);

    // Empty matches advance instead of looping.
    EXPECT_EQ(Regex("x*").allMatches("ab").size(), 3);
}

TEST(RegexTest, ReplacesEveryMatchWithGroupReferences)
{
    const Regex regex(QStringLiteral("(\\p{Han})(\\d)"));
    EXPECT_EQ(regex.replaceAll(u(u"\U0001F600中1文2"), "$2$1"), u(u"\U0001F6001中2文"));
    EXPECT_EQ(regex.replaceAll("none here", "$2$1"), "none here");
    EXPECT_EQ(Regex("a", Regex::caseInsensitive).replaceAll("AaB", "\\$"), "$$B");
    // A reference to a group the pattern lacks leaves the subject as it was.
    EXPECT_EQ(regex.replaceAll(u(u"中1"), "$7"), u(u"中1"));
}

TEST(RegexTest, MovesKeepTheCompiledPattern)
{
    Regex a("b+");
    Regex b(std::move(a));
    EXPECT_TRUE(b.contains("abbb"));
    Regex c("(");
    c = std::move(b);
    EXPECT_TRUE(c.isValid());
    EXPECT_EQ(c.firstMatch("abbb")->range, (RegexRange{1, 3}));
}

} // namespace
} // namespace quill
