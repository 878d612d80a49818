/*
 * Compares a polish answer with its source by reducing both texts to comparable readings and
 * testing these for equality. The token and number readings return a list or the pattern's error,
 * and validate turns a difference or an error into a Failure, gathered in a FailureSet and
 * returned sorted. A failed check does not stop the later ones, so one answer can carry several
 * failures.
 */
#include "PolishOutputValidator.h"

#include "platform/text/Text.h"
#include "shared/engine/ConversionOutputValidator.h"
#include "shared/engine/FailureSet.h"
#include "shared/engine/PatternCheck.h"

#include <algorithm>

namespace quill::PolishOutputValidator {

namespace {

// A separator counts only between digits: "$1,234.50" and "2024-05-01" are one anchor each, while
// "3." gives "3".
const Regex &informationAnchorPattern()
{
    static const Regex pattern(QStringLiteral(R"re([$¥￥€£]?\d+(?:[.,:/-]\d+)*%?)re"));
    return pattern;
}

} // namespace

RegexResult<QStringList> protectedTokenLines(const QString &text)
{
    const auto signatures = ConversionOutputValidator::protectedTokenSignatures(text);
    if (!signatures)
        return std::unexpected(signatures.error());
    QStringList lines;
    // With the line number in front, a token moved to another line no longer compares equal.
    for (const auto &signature : *signatures)
        lines.append(QString::number(signature.line) + u':' + signature.token);
    return lines;
}

RegexResult<QStringList> informationAnchors(const QString &text)
{
    // Tokens, and what is left of damaged ones, become blanks of their own
    // length, so positions stay put and their digits are no numbers.
    const auto tokens = ConversionOutputValidator::protectedTokenPattern().allMatches(text);
    if (!tokens)
        return std::unexpected(tokens.error());
    QString blanked = text;
    for (const RegexMatch &token : *tokens)
        std::fill_n(blanked.begin() + token.range.start, token.range.length, u' ');

    const auto anchors = informationAnchorPattern().allMatches(blanked);
    if (!anchors)
        return std::unexpected(anchors.error());
    QStringList found;
    for (const RegexMatch &anchor : *anchors)
        found.append(anchor.captured(blanked));
    return found;
}

QList<Failure> validate(const QString &input, const QString &output)
{
    FailureSet<Failure> failures;
    // Goes into the log lines only; it is the output's size even when the input's reading failed.
    const qsizetype length = output.size();
    failures.failIf(text::isBlank(output), Failure::empty);
    failures.failIf(matchesOrFails(ConversionOutputValidator::reasoningTagPattern(), output,
                          QStringLiteral("polish.metaExplanation")),
           Failure::metaExplanation);
    failures.failIf(ConversionOutputValidator::lineBreakCount(input) != ConversionOutputValidator::lineBreakCount(output),
           Failure::lineBreakMismatch);
    failures.failIf(readingsDiffer(ConversionOutputValidator::markdownLinePrefixes(input),
                          ConversionOutputValidator::markdownLinePrefixes(output),
                          QStringLiteral("polish.markdownPrefix"), length),
           Failure::markdownPrefixMismatch);
    failures.failIf(readingsDiffer(protectedTokenLines(input), protectedTokenLines(output),
                          QStringLiteral("polish.protectedToken"), length),
           Failure::protectedTokenMismatch);
    // The lists compare in order and as written: "3 of 5" against "5 of 3" fails, and so does
    // "1,000" against "1000".
    failures.failIf(readingsDiffer(informationAnchors(input), informationAnchors(output),
                          QStringLiteral("polish.informationAnchor"), length),
           Failure::informationAnchorMismatch);
    return failures.sorted();
}

} // namespace quill::PolishOutputValidator
