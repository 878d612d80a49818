/*
 * Checks the validator that compares a model's converted text with its source and lists what went
 * wrong: empty output, leaked envelope markers, changed line structure, leftover reasoning tags,
 * damaged protected tokens or scripts nobody asked for. The first test runs whole source and
 * output pairs through validate. Later ones take the helpers apart: line break counts, Markdown
 * prefixes, token signatures and script detection. The last test covers the pattern checks, which
 * must report a failure when a regular expression gives up.
 */
#include "shared/engine/ConversionOutputValidator.h"
#include "shared/engine/PatternCheck.h"
#include "shared/engine/ProtectedConversionText.h"

#include "tests/support/log/CapturingLogSink.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

using namespace ConversionOutputValidator;
using Languages = QList<InputLanguage>;

const ConvertConfigDocument::Markers kMarkers{
    "<quillvane_context>", "</quillvane_context>", "<quillvane_fuzzy_candidates>",
    "</quillvane_fuzzy_candidates>", "<quillvane_target>", "</quillvane_target>"};

// With these languages Han is accepted in an output, but kana is accepted only if the source
// already has it.
const Languages kChinese{InputLanguage::english, InputLanguage::chinese};

// Uses the production token builder, so the cases follow its format instead of repeating it.
QString url(qsizetype index)
{
    return ProtectedConversionText::token(0, ProtectedConversionText::Kind::url, index);
}

TEST(ConversionOutputValidatorTest, ReportsEachFailedCheckOnceInRawValueOrder)
{
    const QString t0 = url(0);
    const QString t1 = url(1);
    // The lists are compared in order, so expected failures must be written in raw value order. In
    // the second case whitespace alone counts as empty, and the source has two line breaks and
    // three lines against one break and two lines, which adds both structure failures.
    const struct {
        QString source;
        QString output;
        Languages languages;
        QList<Failure> failures;
    } cases[] = {
        {"ni hao " + t0 + "\n- shi", "你好 " + t0 + "\n- 是", kChinese, {}},
        {"a\nb\nc", " \n\t", kChinese, {Failure::empty, Failure::lineBreakMismatch, Failure::markdownPrefixMismatch}},
        {"nihao", "<quillvane_target>你好", kChinese, {Failure::contextEnvelopeLeak}},
        {"nihao", "你好</quillvane_context>", kChinese, {Failure::contextEnvelopeLeak}},
        // Leftover reasoning tags, whatever their case or spacing.
        {"nihao", "你好</THINK>", kChinese, {Failure::metaExplanation}},
        {"nihao", "< / Reasoning_2 x", kChinese, {Failure::metaExplanation}},
        {"nihao", "<thinking>你好", kChinese, {Failure::metaExplanation}},
        {"nihao", "think 你好 analysis", kChinese, {}},
        // CR LF against LF: the same line breaks, one more (empty) line.
        {"a\r\nb", "a\nb", kChinese, {Failure::markdownPrefixMismatch}},
        {"- a", "* a", kChinese, {Failure::markdownPrefixMismatch}},
        {"1. a", "1) a", kChinese, {Failure::markdownPrefixMismatch}},
        {"## a", "### a", kChinese, {Failure::markdownPrefixMismatch}},
        {"  - a", "   - a", kChinese, {Failure::markdownPrefixMismatch}},
        {"> a", "a", kChinese, {Failure::markdownPrefixMismatch}},
        {"- [x] a\n> > b\n```\n~~~", "- [x] 甲\n> > 乙\n```\n~~~", kChinese, {}},
        // Tokens: the same line, neighbours and order are required.
        {"a " + t0 + "\nb", "a\n" + t0 + " b", kChinese, {Failure::protectedTokenMismatch}},
        {"a " + t0 + " b", "a" + t0 + " b", kChinese, {Failure::protectedTokenMismatch}},
        {t0 + " " + t1, t1 + " " + t0, kChinese, {Failure::protectedTokenMismatch}},
        {"a " + t0, "a", kChinese, {Failure::protectedTokenMismatch}},
        // A damaged copy beside the whole token; a remnant the user wrote and the answer keeps.
        {"a " + t0 + " b", "a " + t0 + " b" + t0.chopped(2), kChinese, {Failure::protectedTokenMismatch}},
        {"QUILLVANE_PROTECTED shi", "QUILLVANE_PROTECTED 是", kChinese, {}},
        // New scripts must come from the source or the enabled languages.
        {"konnichiwa", "こんにちは", kChinese, {Failure::unexpectedScript}},
        {"konnichiwa", "こんにちは", {InputLanguage::japanese}, {}},
        {"こんにちは konnichiwa", "こんにちは 今日は", kChinese, {}},
        {"privet", "你好", {InputLanguage::russian}, {Failure::unexpectedScript}},
        {"kalimera", "καλημέρα", {InputLanguage::greek}, {}},
        {"a\nb", "<quillvane_target></think>", kChinese,
         {Failure::contextEnvelopeLeak, Failure::lineBreakMismatch, Failure::markdownPrefixMismatch,
          Failure::metaExplanation}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.source + " -> " + c.output).toStdString());
        EXPECT_EQ(validate(c.source, c.output, c.languages, kMarkers), c.failures);
    }
}

TEST(ConversionOutputValidatorTest, EmptyMarkersNeverCount)
{
    // Every text contains the empty string, so a plain search for an unset marker would report a
    // leak in any output.
    EXPECT_EQ(validate("a", "a", kChinese, ConvertConfigDocument::Markers{}), QList<Failure>{});
}

TEST(ConversionOutputValidatorTest, CountsLineBreaksPerCharacter)
{
    // CR LF is one character and so one break, but LF CR is two. "\r\r\n\n" therefore splits into
    // CR, CR LF and LF, which makes 3. The Unicode separators, next line, vertical tab and form
    // feed count as well.
    const struct {
        QString text;
        qsizetype count;
    } cases[] = {
        {"", 0},
        {"a\r\nb", 1},
        {"a\n\rb", 2},
        {"\r\r\n\n", 3},
        {QString::fromUtf16(u"a\u2028b\u2029c\u0085d\vx\fy"), 5},
        {QString::fromUtf16(u"\n\u0301"), 1}, // a mark after a line break is its own character
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(lineBreakCount(c.text), c.count);
    }
}

TEST(ConversionOutputValidatorTest, ReadsMarkdownPrefixesLineByLine)
{
    // Unlike the break count, this reader splits CR LF into two line ends, which is why an empty
    // entry follows the heading. Fences are cut to three characters without their language, so
    // "```js" gives "```" and "~~~~" gives "~~~". "#tag" has no space after the mark and is plain
    // text.
    const QString text = QStringLiteral("# T\r\n\t> q\n12. x\n - [ ] y\n```js\n~~~~\nplain\n#tag\n  ");
    const QList<std::optional<QString>> expected{
        "# ", std::nullopt, "\t> ", "12. ", " - [ ] ", "```", "~~~", std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(markdownLinePrefixes(text), expected);
    // Full-width digits count as list numbers and are kept as written, so replacing one with an
    // ASCII digit would change the prefix.
    EXPECT_EQ(markdownLinePrefixes(QString::fromUtf16(u"\uFF13. full-width digit")),
              (QList<std::optional<QString>>{QString::fromUtf16(u"\uFF13. ")}));
}

TEST(ConversionOutputValidatorTest, SignsEachTokenWithItsLineAndNeighbours)
{
    const QString t0 = url(0);
    // This form has two numbers and no kind between them, and it still has to be signed as a
    // token.
    const QString old = QStringLiteral("[[QUILLVANE_PROTECTED_3_7]]");
    const QString text = t0 + "\r\nx\t" + old + "y\n" + t0;
    const QList<ProtectedTokenSignature> expected{
        {t0, 0, Boundary::edge, Boundary::newline},
        {old, 1, Boundary::horizontalWhitespace, Boundary::other},
        {t0, 2, Boundary::newline, Boundary::edge},
    };
    EXPECT_EQ(protectedTokenSignatures(text), expected);
}

// What a model leaves of a token it damaged stands where a value should come
// back: it is signed like a token, found only outside whole tokens.
TEST(ConversionOutputValidatorTest, SignsWhatIsLeftOfADamagedToken)
{
    const QString t0 = url(0);
    // A remnant is signed as far as it can be recognised: the spaced lower-case form stops at its
    // first space, and a token that lost its opening leaves only "_URL_0]]". In the mixed case the
    // whole token is taken first and the damaged pieces around it are signed separately, in text
    // order.
    const struct {
        QString text;
        QStringList signed_;
    } cases[] = {
        {"[[QUILLVANE_PROTECTED_0RL_0]]", {"[[QUILLVANE_PROTECTED_0RL_0]]"}},
        {"[[QUILLVANE_PROTECTED_0_URL{0]]", {"[[QUILLVANE_PROTECTED_0_URL{0]]"}},
        {"[[QUILLVANE_PROTECTED_0_KEY_1]]", {"[[QUILLVANE_PROTECTED_0_KEY_1]]"}},
        {"[[quillvane-protected 0 url 0]]", {"[[quillvane-protected"}},
        {"QUILLVANE_PROTECTED_0_URL_0 吧", {"QUILLVANE_PROTECTED_0_URL_0"}},
        {"a QuillvaneProtected b", {"QuillvaneProtected"}},
        {"PROTECTED_0_URL_0]]", {"_URL_0]]"}},
        {"[" + t0 + "_URL_0]]" + t0.chopped(1), {t0, "_URL_0]]", t0.chopped(1)}},
        // Ordinary text that only shares a word with the tokens.
        {"I use Quillvane; it protected 3 keys. [[wiki]] _url_]] PROTECTED_0", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto signatures = protectedTokenSignatures(c.text);
        // The result may hold no list, so the test has to stop before the loop dereferences it.
        ASSERT_TRUE(signatures);
        // Only the token texts are compared here; lines and boundaries are covered by the test
        // above.
        QStringList tokens;
        for (const ProtectedTokenSignature &signature : *signatures)
            tokens.append(signature.token);
        EXPECT_EQ(tokens, c.signed_);
    }
}

TEST(ConversionOutputValidatorTest, SortsScalarsIntoTheFourScripts)
{
    // The result is a bit mask with one bit per script, however many characters share it. The last
    // character lies outside the basic plane and takes two UTF-16 units, so the text has to be
    // read by scalar. Latin letters set no bit.
    EXPECT_EQ(scripts(QString::fromUtf16(u"中ひカㇰЖꙀΩἀ abc \U00020000")),
              int(TargetScript::han) | int(TargetScript::kana) | int(TargetScript::cyrillic)
                  | int(TargetScript::greek));
    EXPECT_EQ(scripts(QStringLiteral("abc ✓")), 0);
}

// A check that cannot finish counts as failed and says so in the log,
// without the text.
TEST(PatternCheckTest, ChecksThatCannotFinishFailClosed)
{
    test::ScopedLogCapture log;
    // Nested repetition makes the matcher try a huge number of ways to split the run of "a" once
    // the final "!" rules out a match, so it hits its limit instead of answering.
    const Regex runaway(QStringLiteral("(a+)+$"));
    const QString hostile = QString(30, u'a') + "!";
    EXPECT_TRUE(matchesOrFails(runaway, hostile, QStringLiteral("check.match")));
    // The same pattern finishes quickly on "b", so this is a genuine "no match" and must not be
    // logged.
    EXPECT_FALSE(matchesOrFails(runaway, QStringLiteral("b"), QStringLiteral("check.match")));

    const RegexResult<QStringList> fine = QStringList{"1"};
    // The error is built by hand, since readingsDiffer takes finished results and needs no real
    // overflow.
    const RegexResult<QStringList> failed = std::unexpected(RegexError::stackOverflow);
    // One unreadable side is enough to count as different; the 9 is the text length passed in for
    // the log entry.
    EXPECT_TRUE(readingsDiffer(fine, failed, QStringLiteral("check.readings"), 9));
    EXPECT_FALSE(readingsDiffer(fine, fine, QStringLiteral("check.readings"), 9));

    const auto records = log->withEvent(QStringLiteral("patternLimit"));
    // Two records for four calls: the checks that finished leave none. The assertion also guards
    // the indexing below.
    ASSERT_EQ(records.size(), 2);
    // The length is 31, the thirty letters and the "!", and it stands in for the text itself.
    EXPECT_EQ(records[0].message(), "patternLimit check=check.match reason=timedOut length=31");
    EXPECT_EQ(records[1].message(), "patternLimit check=check.readings reason=stackOverflow length=9");
}

} // namespace
} // namespace quill
